// The help export: the site's file list, escaping, links and image sources
// in chapter pages, the image collector, the run's toasts, and the image
// rewriter of the help entry. (The sanitiser needs a real browser's DOM:
// the browser tests cover it.)
import { describe, test, expect, vi } from 'vitest'
import { buildHelpCatalog } from '../src/lib/helpCatalog.js'
import { buildHelpExportFiles, collectHelpImages, runHelpExport } from '../src/lib/helpExport.js'
import { helpImageRewriter, helpExportWriter, HELP_EXPORT_TITLE, HELP_EXPORT_BANNER } from '../src/lib/helpSite.js'

const catalog = buildHelpCatalog([
  { filename: 'quick-start.md', source: '---\ntitle: Quick Start\norder: 1\n---\n# Quick Start\nSee [sorting](chapter:tables#sorting-rows).\n<figure id="1-1"><img src="assets/home.png" alt="Home"><figcaption><strong>Image 1-1:</strong> Home</figcaption></figure>\n' },
  { filename: 'tables.md', source: '---\ntitle: Tables & "Charts"\norder: 2\n---\n## Sorting rows\ntext\n### Deep\n' },
  { filename: 'c.md', source: '---\norder: 3\ntoc_depth: 3\n---\n## One\n### Two\n' },
  { filename: 'd.md', source: '---\norder: 4\n---\nD' },
  { filename: 'e.md', source: '---\norder: 5\n---\n<script>alert(1)</script>E' },
])
const byPath = (files) => Object.fromEntries(files.map((f) => [f.relativePath, f.content]))

describe('file list', () => {
  test('five chapters and the Images Index make nine text files in the fixed order', () => {
    const files = buildHelpExportFiles(catalog, { title: 'Docs', banner: '/* banner */' })
    expect(files.map((f) => f.relativePath)).toEqual([
      'assets/help.css', 'toc.html', 'index.html',
      'chapters/quick-start.html', 'chapters/tables.html', 'chapters/c.html', 'chapters/d.html', 'chapters/e.html', 'chapters/images-index.html',
    ])
    expect(files.every((f) => typeof f.content === 'string' && !('base64' in f))).toBe(true)
    const css = byPath(files)['assets/help.css']
    expect(css.startsWith('/* banner */\n')).toBe(true)
    expect(css.trimEnd().endsWith('}')).toBe(true)
    expect(css.lastIndexOf('help-note')).toBeGreaterThan(css.lastIndexOf('figure'))
  })

  test('a chapter id that breaks the rule fails the build with its text', () => {
    expect(() => buildHelpExportFiles([{ id: '../x', title: 'x', markdown: '', sections: [] }])).toThrow(new Error('invalid help chapter id: ../x'))
  })

  test('the start page frames the contents and the first chapter; an empty title is "Documentation"', () => {
    const index = byPath(buildHelpExportFiles(catalog))['index.html']
    expect(index).toMatch(/^<!DOCTYPE html>\n<html lang="en">/)
    expect(index).toContain('<meta charset="utf-8">')
    expect(index).toContain('<meta name="viewport"')
    expect(index).toContain('<title>Documentation</title>')
    expect(index).toContain('<link rel="stylesheet" href="assets/help.css">')
    expect(index).toContain('<iframe name="help_toc" src="toc.html" title="Documentation contents">')
    expect(index).toContain('<iframe name="help_doc" src="chapters/quick-start.html" title="Documentation content">')
    expect(index).toContain('id="navCol"')
    expect(index).toContain('id="resizeHandle" class="resize-handle" title="Drag to resize"')
    expect(index).toContain("'helpDocNavLeftWidth'")
    expect(byPath(buildHelpExportFiles([]))['index.html']).toContain('<iframe name="help_doc" src="" title="Documentation content">')
  })

  test('titles with an ampersand or a double quote are escaped in the contents and the page title', () => {
    const files = byPath(buildHelpExportFiles(catalog, { title: 'A & "B"' }))
    expect(files['index.html']).toContain('<title>A &amp; &quot;B&quot;</title>')
    expect(files['chapters/tables.html']).toContain('<title>Tables &amp; &quot;Charts&quot;</title>')
    expect(files['chapters/tables.html']).toContain('<h1 class="chapter-title">2. Tables &amp; &quot;Charts&quot;</h1>')
    expect(files['toc.html']).toContain('<a href="chapters/tables.html" target="help_doc">2. Tables &amp; &quot;Charts&quot;</a>')
    expect(files['toc.html']).toContain('aria-label="Expand Tables &amp; &quot;Charts&quot; sub-topics"')
  })

  test('the contents page: toggles only for chapters with sections, section links encoded, level classes', () => {
    const toc = byPath(buildHelpExportFiles(catalog))['toc.html']
    expect(toc).toContain('<title>Contents</title>')
    expect(toc).toContain('<nav class="toc" aria-label="Help topics">')
    expect((toc.match(/class="toc-toggle"/g) ?? []).length).toBe(2)
    expect((toc.match(/class="toc-spacer"/g) ?? []).length).toBe(4)
    expect(toc).toContain('<a class="toc-section level-2" href="chapters/tables.html#sorting-rows" target="help_doc">Sorting rows</a>')
    expect(toc).toContain('<a class="toc-section level-3" href="chapters/c.html#two" target="help_doc">Two</a>')
    const odd = buildHelpExportFiles([{ id: 'x', title: 'X', markdown: '', sections: [{ id: 'a b#c', title: 'T', level: 2 }] }])
    expect(byPath(odd)['toc.html']).toContain('href="chapters/x.html#a%20b%23c"')
  })

  test('chapter pages: links to other chapter pages, images from ../assets/, the sanitiser over the article', () => {
    const sanitize = vi.fn((html) => `[clean]${html.replace(/<script>[\s\S]*?<\/script>/g, '')}[/clean]`)
    const files = byPath(buildHelpExportFiles(catalog, { title: HELP_EXPORT_TITLE, banner: HELP_EXPORT_BANNER, sanitize }))
    expect(sanitize).toHaveBeenCalledTimes(catalog.length)
    const start = files['chapters/quick-start.html']
    expect(start).toMatch(/<article class="help-article">\n\[clean\][\s\S]*\[\/clean\]\n<\/article>/)
    expect(start).toContain('<link rel="stylesheet" href="../assets/help.css">')
    expect(start).toContain('<a href="../chapters/tables.html#sorting-rows" class="help-chapter-link">sorting</a>')
    expect(start).not.toContain('data-chapter-id')
    expect(start).toContain('src="../assets/home.png"')
    expect(start).not.toContain('<h1 id=')
    expect(files['chapters/e.html']).not.toContain('<script>alert')
    expect(files['assets/help.css'].startsWith('/* Sablemoor help documentation — static export */\n')).toBe(true)
    expect(files['index.html']).toContain('<title>Sablemoor Documentation</title>')
    expect(files['chapters/images-index.html']).toContain('<a href="../chapters/quick-start.html#1-1" class="help-chapter-link">1-1</a>')
  })
})

describe('images and the run', () => {
  const okFetch = (bytes) => vi.fn(async () => ({ ok: true, status: 200, arrayBuffer: async () => new Uint8Array(bytes).buffer }))

  test('images are read one by one into Base64 files; a failed read names the image', async () => {
    const fetchFn = okFetch([0x89, 0x50, 0x4e, 0x47])
    expect(await collectHelpImages([{ name: 'a.png', url: '/x/a.png' }, { name: 'b.png', url: '/x/b.png' }], fetchFn)).toEqual([
      { relativePath: 'assets/a.png', content: 'iVBORw==', base64: true },
      { relativePath: 'assets/b.png', content: 'iVBORw==', base64: true },
    ])
    expect(fetchFn.mock.calls.map((c) => c[0])).toEqual(['/x/a.png', '/x/b.png'])
    await expect(collectHelpImages([{ name: 'gone.png', url: '/g' }], async () => ({ ok: false, status: 404 }))).rejects.toThrow('help asset gone.png: HTTP 404')
  })

  function deps(overrides = {}) {
    const toasts = []
    const busy = []
    const d = {
      pickFolder: async () => '/out/site',
      build: (cat) => buildHelpExportFiles(cat),
      write: helpExportWriter([{ name: 'home.png', url: '/h.png' }, { name: 'tree.png', url: '/t.png' }], vi.fn(async () => null), okFetch([1, 2, 3])),
      notify: (...a) => toasts.push(a),
      setBusy: (b) => busy.push(b),
      ...overrides,
    }
    return { d, toasts, busy }
  }

  test('success counts every file written, images included', async () => {
    const invoke = vi.fn(async () => null)
    const { d, toasts, busy } = deps({ write: helpExportWriter([{ name: 'home.png', url: '/h.png' }, { name: 'tree.png', url: '/t.png' }], invoke, okFetch([1, 2, 3])) })
    await runHelpExport(catalog, d)
    expect(toasts).toEqual([['success', 'Help HTML exported', 'Wrote 11 files to /out/site', 4000]])
    expect(busy).toEqual([true, false])
    const [name, args] = invoke.mock.calls[0]
    expect(name).toBe('write_help_html_export')
    expect(args.outputPath).toBe('/out/site')
    expect(args.files.map((f) => f.relativePath).slice(-2)).toEqual(['assets/home.png', 'assets/tree.png'])
    expect(args.files.at(-1)).toEqual({ relativePath: 'assets/tree.png', content: 'AQID', base64: true })
  })

  test('files already in the folder are replaced only after one question that agreed', async () => {
    const existing = { existing: ['index.html', 'toc.html'] }
    for (const agree of [true, false]) {
      const invoke = vi.fn(async (_, args) => (args.replace ? null : existing))
      const ask = vi.fn(async () => agree)
      const { d, toasts } = deps({ write: helpExportWriter([], invoke, okFetch([]), ask) })
      await runHelpExport(catalog, d)
      expect(ask.mock.calls).toEqual([['/out/site', ['index.html', 'toc.html']]])
      expect(invoke.mock.calls.map(([, a]) => a.replace)).toEqual(agree ? [undefined, true] : [undefined])
      expect(toasts).toEqual([agree ? ['success', 'Help HTML exported', 'Wrote 9 files to /out/site', 4000] : ['info', 'Cancelled', 'No file was replaced.', 2500]])
    }
  })

  test.each([
    ['no folder', { pickFolder: async () => null }, [['info', 'Cancelled', 'No folder selected.', 2500]], []],
    ['a failed write', { write: async () => { throw new Error('help export directory must be an absolute path: rel') } },
      [['error', 'Export failed', 'help export directory must be an absolute path: rel', 5000]], [true, false]],
    ['a bad chapter id', { build: () => buildHelpExportFiles([{ id: 'a b', title: '', markdown: '', sections: [] }]) },
      [['error', 'Export failed', 'invalid help chapter id (unsafe characters): a b', 5000]], [true, false]],
  ])('%s', async (_, overrides, expectedToasts, expectedBusy) => {
    const { d, toasts, busy } = deps(overrides)
    await runHelpExport(catalog, d)
    expect(toasts).toEqual(expectedToasts)
    expect(busy).toEqual(expectedBusy)
  })

  test('nothing happens for an empty catalogue or while an export runs', async () => {
    const pickFolder = vi.fn(async () => '/x')
    await runHelpExport([], deps({ pickFolder }).d)
    await runHelpExport(catalog, deps({ pickFolder, busy: () => true }).d)
    expect(pickFolder).not.toHaveBeenCalled()
  })
})

describe('help entry', () => {
  test('the image rewriter maps built-in images to their addresses and leaves others', () => {
    const rewrite = helpImageRewriter([{ name: 'home.png', url: '/assets/home-abc.png' }])
    expect(rewrite('<img src="assets/home.png"><img src="./assets/home.png"><img src="assets/none.png"><img src="home.png">')).toBe(
      '<img src="/assets/home-abc.png"><img src="/assets/home-abc.png"><img src="assets/none.png"><img src="home.png">',
    )
  })
})
