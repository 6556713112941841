// The help chapters in docs/help: front matter that the catalogue accepts,
// figures numbered by their chapter's place and pointing at screenshots that
// the screenshot script writes, and chapter links that lead somewhere. The
// checker runs on the real chapters and on small broken ones.
import { describe, expect, test } from 'vitest'
import { readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { SHOTS } from '../../scripts/help-screenshots.mjs'
import { buildHelpCatalog } from '../src/lib/helpCatalog.js'

const helpDir = fileURLToPath(new URL('../docs/help/', import.meta.url))
const KEYS = new Set(['id', 'title', 'order', 'toc', 'toc_depth'])

// The catalogue's slug of a heading text.
function slug(text) {
  const s = text.trim().toLowerCase().replace(/[^\p{L}\p{N}_\s-]/gu, '').replace(/\s+/g, '-').replace(/-+/g, '-').replace(/^-+|-+$/g, '')
  return s || 'section'
}

function idProblem(id) {
  if (!id || id.includes('/') || id.includes('\\') || id.includes('..') || id.includes('\0')) return `invalid help chapter id (unsafe characters): ${id}`
  if (!/^[A-Za-z0-9][A-Za-z0-9._-]*$/.test(id)) return `invalid help chapter id: ${id}`
  return null
}

// One chapter file as the catalogue reads it, plus what went wrong.
function readChapter(filename, raw) {
  const problems = []
  const text = raw.replace(/^\uFEFF/, '').replace(/\r\n/g, '\n')
  const meta = {}
  let body = text
  const m = /^---\n([\s\S]*?)\n---(?:\n|$)/.exec(text)
  if (!m) problems.push(`${filename}: no front matter`)
  else {
    body = text.slice(m[0].length)
    for (const line of m[1].split('\n')) {
      const colon = line.indexOf(':')
      if (colon < 0) continue
      const key = line.slice(0, colon).trim()
      if (!KEYS.has(key)) problems.push(`${filename}: unknown front matter key ${key}`)
      if (key in meta) problems.push(`${filename}: front matter key ${key} given twice`)
      meta[key] = line.slice(colon + 1).trim()
    }
  }
  const id = meta.id ?? filename.replace(/\.md$/, '')
  const bad = idProblem(id)
  if (bad) problems.push(`${filename}: ${bad}`)
  if (id === 'images-index') problems.push(`${filename}: the id images-index is the generated index's`)
  if (!meta.title) problems.push(`${filename}: no title`)
  if (meta.order === undefined || !/^-?\d+$/.test(meta.order)) problems.push(`${filename}: order is not an integer: ${meta.order}`)
  if (meta.toc !== undefined && !/^(true|false)$/i.test(meta.toc)) problems.push(`${filename}: toc is neither true nor false: ${meta.toc}`)
  if (meta.toc_depth !== undefined && !/^[234]$/.test(meta.toc_depth)) problems.push(`${filename}: toc_depth is not 2, 3 or 4: ${meta.toc_depth}`)
  const depth = Number(meta.toc_depth ?? 2)
  // The sections as the catalogue lists them: headings of levels 2 up to
  // the depth, counted per slug among themselves.
  const seen = new Map()
  const sections = new Set()
  const lines = body.replace(/^\s+/, '').split('\n')
  for (const line of lines) {
    const h = /^(#{2,4})\s+(.+)$/.exec(line)
    if (!h || h[1].length > depth) continue
    const base = slug(h[2])
    const n = seen.get(base) ?? 0
    seen.set(base, n + 1)
    sections.add(n ? `${base}-${n}` : base)
  }
  if (!/^#\s/.test(lines[0] ?? '')) problems.push(`${filename}: the body does not open with a level-1 heading`)
  return { filename, id, title: meta.title ?? '', order: Number(meta.order ?? 999), body, sections, problems }
}

// Every problem of a set of chapter files ({ name: text }) against the
// images present and the images the script writes.
function checkHelp(files, { assets, shots }) {
  const chapters = Object.entries(files)
    .filter(([name]) => name.endsWith('.md') && !/^readme\.md$/i.test(name) && name !== 'images-index.md')
    .map(([name, text]) => readChapter(name, text))
  const problems = chapters.flatMap((c) => c.problems)
  const ids = new Set()
  for (const c of chapters) {
    if (ids.has(c.id)) problems.push(`${c.filename}: chapter id ${c.id} is used twice`)
    ids.add(c.id)
  }
  chapters.sort((a, b) => a.order - b.order || a.title.localeCompare(b.title))
  const byId = new Map(chapters.map((c) => [c.id, c]))
  const figureIds = new Set()
  const used = new Set()
  chapters.forEach((c, i) => {
    const position = i + 1
    let serial = 0
    for (const f of c.body.matchAll(/<figure\b([^>]*)>([\s\S]*?)<\/figure>/g)) {
      const id = /\bid="([^"]*)"/.exec(f[1])?.[1]
      serial += 1
      if (!id) {
        problems.push(`${c.filename}: a figure without an id`)
        continue
      }
      if (figureIds.has(id)) problems.push(`${c.filename}: figure ${id} is used twice`)
      figureIds.add(id)
      if (id !== `${position}-${serial}`) problems.push(`${c.filename}: figure ${id} should be ${position}-${serial}`)
      const caption = /<figcaption>\s*<b>Image ([^<]*):<\/b>\s*(\S[\s\S]*?)<\/figcaption>/.exec(f[2])
      if (!caption) problems.push(`${c.filename}: figure ${id} has no caption of the form <b>Image ${id}:</b> text`)
      else if (caption[1] !== id) problems.push(`${c.filename}: figure ${id} is captioned as Image ${caption[1]}`)
      const images = [...f[2].matchAll(/<img\b[^>]*\bsrc="([^"]*)"/g)].map((x) => x[1])
      if (images.length !== 1) problems.push(`${c.filename}: figure ${id} holds ${images.length} images`)
      for (const src of images) {
        const name = /^assets\/([A-Za-z0-9._-]+\.png)$/.exec(src)?.[1]
        if (!name) {
          problems.push(`${c.filename}: figure ${id} shows ${src}, not assets/<name>.png`)
          continue
        }
        used.add(name)
        if (!assets.has(name)) problems.push(`${c.filename}: figure ${id} shows ${name}, which is not in assets/`)
        if (!shots.has(name)) problems.push(`${c.filename}: figure ${id} shows ${name}, which the screenshot script does not write`)
      }
    }
    if (/<img\b/.test(c.body.replace(/<figure\b[\s\S]*?<\/figure>/g, ''))) problems.push(`${c.filename}: an image outside a figure`)
    for (const l of c.body.matchAll(/\]\(chapter:([^)#\s]*)(?:#([^)\s]*))?\)/g)) {
      const target = byId.get(l[1])
      if (!target) problems.push(`${c.filename}: link to the missing chapter ${l[1]}`)
      else if (l[2] !== undefined && !target.sections.has(l[2])) problems.push(`${c.filename}: link to the missing section ${l[1]}#${l[2]}`)
    }
    // A "chapter:" reference outside a link target renders as plain text.
    const loose = c.body.replace(/\]\(chapter:[^)]*\)/g, '').match(/chapter:[\w.-]+/g)
    for (const t of loose ?? []) problems.push(`${c.filename}: ${t} is not a link`)
  })
  for (const name of shots) if (!used.has(name)) problems.push(`${name}: written by the screenshot script but shown by no figure`)
  for (const name of assets) if (!shots.has(name)) problems.push(`${name}: in assets/ but not written by the screenshot script`)
  return problems
}

const realFiles = () => Object.fromEntries(readdirSync(helpDir).filter((n) => n.endsWith('.md')).map((n) => [n, readFileSync(join(helpDir, n), 'utf8')]))
const realAssets = () => new Set(readdirSync(join(helpDir, 'assets')).filter((n) => n.endsWith('.png')))
const shotNames = new Set(SHOTS.map((s) => `${s.name}.png`))

describe('the help chapters', () => {
  test('the screenshot script names each image once', () => {
    expect(shotNames.size).toBe(SHOTS.length)
  })

  test('front matter, figures, images and chapter links all check out', () => {
    expect(checkHelp(realFiles(), { assets: realAssets(), shots: shotNames })).toEqual([])
  })

  test("the interface's catalogue reads them in the same order, with the same sections", () => {
    const files = realFiles()
    const catalog = buildHelpCatalog(Object.entries(files).map(([filename, source]) => ({ filename, source })))
    const mine = Object.entries(files).map(([name, text]) => readChapter(name, text))
      .sort((a, b) => a.order - b.order || a.title.localeCompare(b.title))
    expect(catalog.map((c) => c.id)).toEqual([...mine.map((c) => c.id), 'images-index'])
    for (const c of mine) expect(catalog.find((x) => x.id === c.id).sections.map((x) => x.id)).toEqual([...c.sections])
  })

  test('the chapters the task names are there', () => {
    const ids = Object.values(realFiles()).map((t) => /^id: (.*)$/m.exec(t)?.[1].trim())
    for (const id of ['quick-start', 'opening-logs', 'filter-tree', 'captures-and-replacements', 'actions', 'tables', 'charts', 'reports',
      'workspaces', 'preferences', 'keyboard-shortcuts', 'agent-server', 'chat-assistant']) expect(ids).toContain(id)
  })
})

// The help dialogs of the interface's components: each title with the
// headings of its sections, in order.
function helpDialogs() {
  const dir = fileURLToPath(new URL('../src/components/', import.meta.url))
  const unescape = (t) => t.replace(/&amp;/g, '&').replace(/&lt;/g, '<').replace(/&gt;/g, '>').trim()
  const out = []
  for (const name of readdirSync(dir).filter((n) => n.endsWith('.vue'))) {
    const text = readFileSync(join(dir, name), 'utf8')
    for (const m of text.matchAll(/<Dialog\b[^>]*header="([^"]*Help)"[^>]*>([\s\S]*?)<\/Dialog>/g)) {
      out.push({ title: unescape(m[1]), sections: [...m[2].matchAll(/<h4>([\s\S]*?)<\/h4>/g)].map((h) => unescape(h[1])) })
    }
  }
  return out
}

describe('the chapters in their places', () => {
  const catalog = () => buildHelpCatalog(Object.entries(realFiles()).map(([filename, source]) => ({ filename, source })))
  const headings = (id) => catalog().find((c) => c.id === id).markdown.split('\n').filter((l) => /^## /.test(l)).map((l) => l.slice(3).trim())

  test('quick start, features, reference, regex reference and the prompts come first, the images index last', () => {
    const c = catalog()
    expect(c.slice(0, 5).map((x) => [x.id, x.title])).toEqual([['quick-start', 'Quick Start'], ['features', 'Features'], ['reference', 'Reference'],
      ['regex-reference', 'Regex Reference'], ['llm-prompts', 'LLM / AI Prompts']])
    expect(c.at(-1).id).toBe('images-index')
  })

  test.each([
    ['features', ['Filter hierarchy', 'Search modes', 'Range, window and context constraints', 'Table view and table designer',
      'Transformation actions with conditional branching', 'Multiple expressions and replacements', "The results viewer's context menu", 'Charts and graphs',
      'Reports', 'Workspaces', 'Pattern discovery', 'Result spilling', 'Variables and macros', 'Markers', 'The MCP server', 'The Ollama chat',
      'Regex designer', 'Replacement designer']],
    ['reference', ['Toolbar and panel buttons', 'Search expressions', 'Table column definitions', 'Transformation actions reference', 'Charts and graphs',
      'Workspace bar and manager', 'Status bar', 'Report template editor', 'Report generation panel', 'PDF formatting', 'MCP server and AI chat',
      'File index cache', 'Preferences storage', 'Environment variables']],
    ['llm-prompts', ['Orienting the AI', 'Referring to nodes by id', 'Adding searches with captures', 'Rewriting lines with replacements',
      'Transforming captures', 'Complete workflows', 'Avoiding nested capture groups', 'The order of transformation actions', 'General tips']],
    ['regex-reference', ['The two engines', 'Anchors', 'Character classes and escapes', 'Quantifiers', 'Groups and captures',
      'Look-around (PCRE2 engine only)', 'Inline flags', 'Log-analysis examples', 'Further reading']],
  ])('%s covers its topics', (id, want) => {
    expect(headings(id)).toEqual(want)
  })

  test('the reference holds every help dialog of the interface with its sections, in order', () => {
    const text = realFiles()['reference.md']
    const dialogs = helpDialogs()
    expect(dialogs.map((d) => d.title)).toContain('Table Column Definition Help')
    for (const d of dialogs) {
      const at = text.indexOf(`\n### ${d.title}\n`)
      expect(at, d.title).toBeGreaterThan(0)
      let from = at
      for (const s of d.sections) {
        const next = text.indexOf(`\n#### ${s}\n`, from)
        expect(next, `${d.title}: ${s}`).toBeGreaterThan(from)
        from = next
      }
    }
  })

  test("the reference gives every action's and every chart type's own help line", async () => {
    const text = realFiles()['reference.md'].replace(/\s+/g, ' ')
    const { helpLines } = await import('../src/lib/actionForms.js')
    const { typeLabels } = await import('../src/lib/actionCatalogue.js')
    const { CHART_HELP } = await import('../src/lib/chartHelp.js')
    for (const [type, line] of Object.entries(helpLines)) expect(text, type).toContain(`| \`${typeLabels[type]}\` | ${line} |`)
    for (const [type, help] of Object.entries(CHART_HELP)) expect(text, type).toContain(help.description)
  })
})

describe('the checker finds broken chapters', () => {
  const shots = new Set(['a.png', 'b.png'])
  const assets = new Set(['a.png', 'b.png'])
  const fig = (id, img = 'a.png', label = id) => `<figure id="${id}"><img src="assets/${img}" alt=""><figcaption><b>Image ${label}:</b> A caption</figcaption></figure>`
  const chapter = (id, order, body, extra = '') => `---\nid: ${id}\ntitle: ${id} title\norder: ${order}\n${extra}---\n# ${id}\n\n${body}\n`
  // The two chapters every case starts from: one shows a.png, two b.png.
  const good = () => ({
    'one.md': chapter('one', 1, `## Start here\n\n${fig('1-1')}\n\nSee [two](chapter:two#usage-1).`),
    'two.md': chapter('two', 2, `## Usage\n\n## Usage\n\n${fig('2-1', 'b.png')}\n\nBack to [one](chapter:one).`),
  })

  test('the two good chapters pass', () => {
    expect(checkHelp(good(), { assets, shots })).toEqual([])
  })

  test.each([
    ['a bad id', { 'one.md': chapter('../one', 1, fig('1-1')) }, 'one.md: invalid help chapter id (unsafe characters): ../one'],
    ['an id with a space', { 'one.md': chapter('one two', 1, fig('1-1')) }, 'one.md: invalid help chapter id: one two'],
    ['no front matter', { 'one.md': `# one\n\n${fig('1-1')}\n` }, 'one.md: no front matter'],
    ['an order that is no number', { 'one.md': chapter('one', 'first', fig('1-1')) }, 'one.md: order is not an integer: first'],
    ['a depth out of range', { 'one.md': chapter('one', 1, fig('1-1'), 'toc_depth: 5\n') }, 'one.md: toc_depth is not 2, 3 or 4: 5'],
    ['an unknown key', { 'one.md': chapter('one', 1, fig('1-1'), 'author: me\n') }, 'one.md: unknown front matter key author'],
    ['a figure numbered for another chapter', { 'one.md': chapter('one', 1, fig('2-1')) }, 'one.md: figure 2-1 should be 1-1'],
    ['a figure id that is no number pair', { 'one.md': chapter('one', 1, fig('intro')) }, 'one.md: figure intro should be 1-1'],
    ['a caption with another number', { 'one.md': chapter('one', 1, fig('1-1', 'a.png', '1-2')) }, 'one.md: figure 1-1 is captioned as Image 1-2'],
    ['a missing image', { 'one.md': chapter('one', 1, fig('1-1', 'c.png')) }, 'one.md: figure 1-1 shows c.png, which is not in assets/'],
    ['a link to no chapter', { 'one.md': chapter('one', 1, `${fig('1-1')}\n[x](chapter:three)`) }, 'one.md: link to the missing chapter three'],
    ['a link to no section', { 'one.md': chapter('one', 1, `${fig('1-1')}\n[x](chapter:two#usage-2)`) }, 'one.md: link to the missing section two#usage-2'],
    ['a reference that is no link', { 'one.md': chapter('one', 1, `${fig('1-1')}\nsee chapter:two`) }, 'one.md: chapter:two is not a link'],
  ])('%s', (_, change, problem) => {
    expect(checkHelp({ ...good(), ...change }, { assets, shots })).toContain(problem)
  })

  test('figures are numbered by the place of the chapter after sorting, not by file name', () => {
    const files = { ...good(), 'aaa.md': chapter('aaa', 3, fig('1-1', 'a.png')), 'one.md': chapter('one', 1, '## Start here') }
    expect(checkHelp(files, { assets, shots })).toContain('aaa.md: figure 1-1 should be 3-1')
  })

  test('an image the script does not write, and a screenshot no figure shows, are both reported', () => {
    const problems = checkHelp(good(), { assets: new Set(['a.png', 'b.png', 'old.png']), shots: new Set(['a.png', 'b.png', 'c.png']) })
    expect(problems).toContain('old.png: in assets/ but not written by the screenshot script')
    expect(problems).toContain('c.png: written by the screenshot script but shown by no figure')
  })

  test('two chapters with one id, and one figure id used twice, are reported', () => {
    const files = { ...good(), 'copy.md': chapter('one', 3, fig('1-1')) }
    const problems = checkHelp(files, { assets, shots })
    expect(problems).toContain('copy.md: chapter id one is used twice')
    expect(problems).toContain('copy.md: figure 1-1 is used twice')
  })
})

describe('the agent server chapter', () => {
  // The chapter names the server the way the Preferences snippets do.
  test('gives the address as the set-up snippets write it', async () => {
    const { serverAddress } = await import('../src/lib/prefsText.js')
    const text = readFileSync(join(helpDir, 'agent-server.md'), 'utf8')
    const shown = serverAddress('<port>', '', '/sse')
    expect(text).toContain(`\`${shown}?token=…\``)
    expect(text).not.toMatch(/127\.0\.0\.1/)
  })
})
