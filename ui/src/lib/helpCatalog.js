// The help catalogue: chapters read from Markdown files with front matter,
// checked ids, their listed sections, the display order, and the generated
// Images Index chapter that lists every screenshot figure.

export const IMAGES_INDEX_ID = 'images-index'

// Heading text to an anchor id.
export function slugify(text) {
  const s = String(text ?? '')
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{N}_\s-]/gu, '')
    .replace(/\s+/g, '-')
    .replace(/-+/g, '-')
    .replace(/^-+|-+$/g, '')
  return s || 'section'
}

// Hands out heading ids within one chapter: the first use of a slug keeps
// it, later ones get "-1", "-2", ...
export function createSlugCounter() {
  const seen = new Map()
  return (text) => {
    const slug = slugify(text)
    const n = seen.get(slug) ?? 0
    seen.set(slug, n + 1)
    return n === 0 ? slug : `${slug}-${n}`
  }
}

// Throws the refusal text when an id could name a path or an odd file.
export function checkChapterId(id) {
  const s = String(id)
  if (!s || s.includes('/') || s.includes('\\') || s.includes('..') || s.includes('\0')) {
    throw new Error(`invalid help chapter id: ${s}`)
  }
  if (!/^[A-Za-z0-9][A-Za-z0-9._-]*$/.test(s)) throw new Error(`invalid help chapter id (unsafe characters): ${s}`)
  return s
}

// Splits off front matter: { meta: {key: value}, body } with the body's
// leading white space removed.
export function parseFrontMatter(source) {
  let text = String(source ?? '')
  if (text.charCodeAt(0) === 0xfeff) text = text.slice(1)
  text = text.replace(/\r\n/g, '\n')
  const meta = {}
  let body = text
  if (text.startsWith('---\n')) {
    const lines = text.split('\n')
    const close = lines.findIndex((l, i) => i > 0 && l === '---')
    if (close > 0) {
      for (const line of lines.slice(1, close)) {
        const c = line.indexOf(':')
        if (c < 0) continue
        meta[line.slice(0, c).trim()] = line.slice(c + 1).trim()
      }
      body = lines.slice(close + 1).join('\n')
    }
  }
  return { meta, body: body.replace(/^\s+/, '') }
}

// Follows fenced code through a chapter line by line: the answered
// function tells for each line whether it opens, lies in or closes a fence.
export function codeFenceTracker() {
  let fence = null
  return (line) => {
    const f = /^\s*(`{3,}|~{3,})/.exec(line)
    if (fence) {
      if (f && f[1][0] === fence[0] && f[1].length >= fence.length) fence = null
      return true
    }
    if (f) fence = f[1]
    return !!f
  }
}

const integer = (v) => (typeof v === 'string' && /^[+-]?\d+$/.test(v.trim()) ? parseInt(v.trim(), 10) : null)

// Section headings (levels 2 up to `depth`) with their ids.
export function chapterSections(body, depth) {
  const nextId = createSlugCounter()
  const sections = []
  for (const line of String(body).split('\n')) {
    const m = /^(#{2,4})\s+(.+)$/.exec(line)
    if (!m || m[1].length > depth) continue
    const title = m[2].trim()
    if (!title) continue
    sections.push({ id: nextId(title), title, level: m[1].length })
  }
  return sections
}

// One chapter file to its catalogue entry, or null for a file that is not a chapter.
export function readChapter(filename, source) {
  const name = String(filename).split('/').pop()
  if (name.toLowerCase() === 'readme.md' || name === 'images-index.md') return null
  const stem = name.replace(/\.md$/i, '')
  const { meta, body } = parseFrontMatter(source)
  const id = checkChapterId('id' in meta ? meta.id : stem)
  if (id === IMAGES_INDEX_ID) return null
  const title = meta.title || stem.replace(/-/g, ' ')
  const order = integer(meta.order) ?? 999
  const depth = Math.min(4, Math.max(2, integer(meta.toc_depth) ?? 2))
  const hidden = String(meta.toc ?? '').toLowerCase() === 'false'
  return { id, title, order, filename: name, markdown: body, sections: hidden ? [] : chapterSections(body, depth) }
}

const decodeEntities = (s) =>
  s.replace(/&nbsp;/g, ' ').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&')

const attr = (attrs, name) => {
  const m = new RegExp(`(?:^|\\s)${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)'|([^\\s>]+))`, 'i').exec(attrs)
  return m ? (m[1] ?? m[2] ?? m[3]) : null
}

// Every figure with an id in a chapter's Markdown: { id, caption, captionText }.
export function chapterFigures(markdown) {
  const figures = []
  for (const m of String(markdown).matchAll(/<figure\b([^>]*)>([\s\S]*?)<\/figure>/gi)) {
    const id = attr(m[1], 'id')
    if (!id) continue
    const cap = /<figcaption\b[^>]*>([\s\S]*?)<\/figcaption>/i.exec(m[2])
    const caption = cap ? cap[1].replace(/\s+/g, ' ').trim() : '<em>No caption</em>'
    const text = decodeEntities(
      caption
        .replace(/^\s*(?:<(strong|b)>\s*Image\b[^<:]*:?\s*<\/\1>|\*\*\s*Image\b[^*:]*:?\s*\*\*)\s*:?/i, '')
        .replace(/<[^>]*>/g, ''),
    )
      .replace(/\s+/g, ' ')
      .replace(/\s+([,.;:])/g, '$1')
      .trim()
    figures.push({ id, caption, captionText: text || id })
  }
  return figures
}

const cell = (s) => String(s).replace(/\|/g, '\\|').replace(/\r?\n/g, ' ')
const serial = (id) => {
  const n = parseInt(id.slice(id.indexOf('-') + 1), 10)
  return id.includes('-') && Number.isFinite(n) ? n : Infinity
}

// The Markdown of the generated Images Index over the sorted chapters.
export function imagesIndexMarkdown(chapters) {
  const rows = []
  chapters.forEach((ch, i) => {
    for (const f of chapterFigures(ch.markdown)) rows.push({ ...f, pos: i + 1, chapter: ch })
  })
  rows.sort((a, b) => a.pos - b.pos || serial(a.id) - serial(b.id) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0))
  const lines = [
    '# Images Index',
    '',
    'This index lists every screenshot in the documentation. Image IDs use the form',
    '`<chapter>-<serial>` (for example **2-1** is the first image in chapter 2).',
    'Click an ID to open that chapter and scroll to the image.',
    '',
    '| ID | Chapter | Caption |',
    '|----|---------|---------|',
  ]
  for (const r of rows) {
    lines.push(`| [${r.id}](chapter:${r.chapter.id}#${r.id}) | ${r.pos}. [${cell(r.chapter.title)}](chapter:${r.chapter.id}) | ${cell(r.captionText)} |`)
  }
  if (!rows.length) lines.push('| — | — | No screenshots found. |')
  lines.push('')
  return lines.join('\n')
}

// files: [{ filename, source }] to the chapters in display order, the
// Images Index last (none without chapters). Throws on a chapter id that
// breaks the id rule.
export function buildHelpCatalog(files) {
  const chapters = files.map((f) => readChapter(f.filename, f.source)).filter(Boolean)
  chapters.sort((a, b) => a.order - b.order || a.title.localeCompare(b.title))
  if (!chapters.length) return chapters
  chapters.push({
    id: IMAGES_INDEX_ID,
    title: 'Images Index',
    order: 9999,
    filename: 'images-index.generated.md',
    markdown: imagesIndexMarkdown(chapters),
    sections: [],
  })
  return chapters
}
