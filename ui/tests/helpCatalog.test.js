// The help catalogue: front matter, chapter ids refused with their exact
// texts, listed sections with their ids, the display order and the
// generated Images Index.
import { describe, test, expect } from 'vitest'
import { buildHelpCatalog, slugify, createSlugCounter, readChapter, imagesIndexMarkdown, chapterFigures } from '../src/lib/helpCatalog.js'

const file = (filename, source) => ({ filename, source })

describe('slug rule', () => {
  test.each([
    ['  Getting Started  ', 'getting-started'],
    ['Search & Replace', 'search-replace'],
    ['Tables -- and   charts', 'tables-and-charts'],
    ['--edge--', 'edge'],
    ['snake_case kept', 'snake_case-kept'],
    ['Über Größe 2', 'über-größe-2'],
    ['?!…', 'section'],
    ['', 'section'],
  ])('%j gives %j', (text, slug) => expect(slugify(text)).toBe(slug))

  test('repeated slugs count on within one chapter and afresh in the next', () => {
    const ids = createSlugCounter()
    expect(['Usage', 'Usage', '!!', 'Usage', '??'].map(ids)).toEqual(['usage', 'usage-1', 'section', 'usage-2', 'section-1'])
    expect(createSlugCounter()('Usage')).toBe('usage')
  })
})

describe('chapter files', () => {
  test('a file without front matter takes its name, 999 and the title from the name', () => {
    const ch = readChapter('getting-started.md', '\n\n# Getting started\n\n## Usage\n')
    expect(ch).toEqual({
      id: 'getting-started', title: 'getting started', order: 999, filename: 'getting-started.md',
      markdown: '# Getting started\n\n## Usage\n', sections: [{ id: 'usage', title: 'Usage', level: 2 }],
    })
  })

  test('front matter with a byte-order mark and CR LF line ends', () => {
    const ch = readChapter('x.md', '\uFEFF---\r\nid:  intro \r\ntitle: Intro: the basics\r\norder: 3\r\nno colon here\r\n---\r\n\r\n# Intro\r\nText\r\n')
    expect([ch.id, ch.title, ch.order, ch.markdown]).toEqual(['intro', 'Intro: the basics', 3, '# Intro\nText\n'])
  })

  test('text that only looks like front matter is body', () => {
    expect(readChapter('a.md', '---\ntitle: X\nno closing line').title).toBe('a')
    expect(readChapter('a.md', '--- \ntitle: X\n---\n').markdown).toBe('--- \ntitle: X\n---\n')
  })

  test.each([
    ['order not an integer', 'order: 2.5', { order: 999 }],
    ['order negative', 'order: -4', { order: -4 }],
    ['toc false in any case hides sections', 'toc: FALSE', { sections: [] }],
    ['toc_depth 3 lists level 3', 'toc_depth: 3', { sections: [{ id: 'a', title: 'A', level: 2 }, { id: 'b', title: 'B', level: 3 }] }],
    ['toc_depth 9 is clamped to 4', 'toc_depth: 9', { sections: [{ id: 'a', title: 'A', level: 2 }, { id: 'b', title: 'B', level: 3 }, { id: 'c', title: 'C', level: 4 }] }],
    ['toc_depth 1 is clamped to 2', 'toc_depth: 1', { sections: [{ id: 'a', title: 'A', level: 2 }] }],
    ['toc_depth not an integer is 2', 'toc_depth: deep', { sections: [{ id: 'a', title: 'A', level: 2 }] }],
  ])('%s', (_, line, expected) => {
    const ch = readChapter('c.md', `---\n${line}\n---\n# C\n## A\n### B\n#### C\n##### D\n`)
    expect(ch).toMatchObject(expected)
  })

  test('deeper headings do not count towards section ids; six hashes are no section', () => {
    const ch = readChapter('c.md', '## Usage\n### Usage\n## Usage\n###### Usage\n##NoSpace\n')
    expect(ch.sections.map((s) => s.id)).toEqual(['usage', 'usage-1'])
  })

  test.each([
    ['id: a/b', 'invalid help chapter id: a/b'],
    ['id: a\\b', 'invalid help chapter id: a\\b'],
    ['id: a..b', 'invalid help chapter id: a..b'],
    ['id:', 'invalid help chapter id: '],
    ['id: -lead', 'invalid help chapter id (unsafe characters): -lead'],
    ['id: has space', 'invalid help chapter id (unsafe characters): has space'],
    ['id: ünï', 'invalid help chapter id (unsafe characters): ünï'],
  ])('%s is refused', (line, message) => {
    expect(() => buildHelpCatalog([file('ok.md', '# ok'), file('bad.md', `---\n${line}\n---\nx`)])).toThrow(new Error(message))
  })

  test('a file name that breaks the id rule is refused too', () => {
    expect(() => buildHelpCatalog([file('my notes.md', 'x')])).toThrow(new Error('invalid help chapter id (unsafe characters): my notes'))
  })

  test('README, images-index.md and a chapter with the id images-index are skipped', () => {
    const cat = buildHelpCatalog([file('ReadMe.MD', 'x'), file('images-index.md', 'x'), file('other.md', '---\nid: images-index\n---\nx'), file('a.md', 'x')])
    expect(cat.map((c) => c.id)).toEqual(['a', 'images-index'])
  })
})

describe('catalogue order', () => {
  test('by order, then by title in locale order, the Images Index last', () => {
    const cat = buildHelpCatalog([
      file('zeta.md', 'x'),
      file('b.md', '---\ntitle: beta\norder: 2\n---\n'),
      file('a.md', '---\ntitle: Alpha\norder: 2\n---\n'),
      file('first.md', '---\norder: 1\n---\n'),
      file('apple.md', 'x'),
    ])
    expect(cat.map((c) => c.id)).toEqual(['first', 'a', 'b', 'apple', 'zeta', 'images-index'])
    expect(cat.at(-1)).toMatchObject({ title: 'Images Index', order: 9999, filename: 'images-index.generated.md', sections: [] })
  })

  test('no chapter files give an empty catalogue', () => {
    expect(buildHelpCatalog([file('README.md', 'x')])).toEqual([])
  })
})

describe('Images Index', () => {
  const fig = (id, caption) => `<figure id="${id}"><img src="assets/${id}.png" alt="">${caption == null ? '' : `<figcaption>${caption}</figcaption>`}</figure>`

  test('exact Markdown: figures sorted by chapter, serial and id; captions cleaned; pipes escaped', () => {
    const chapters = [
      { id: 'start', title: 'Start', markdown: [fig('1-10', '<strong>Image 1-10:</strong> Ten'), fig('1-9', '<b>Image:</b>  The   <em>home</em> tab , opened')].join('\n') },
      { id: 'tables', title: 'Tables | Charts', markdown: [fig('2-1'), '<figure><img src="assets/x.png"></figure>', fig('2-1b', '**Image 2-1b** A&amp;B &lt;tag&gt; &quot;q&quot;&nbsp;done ;'), fig('2-x', '<strong>Image 2-x:</strong>')].join('\n') },
    ]
    expect(imagesIndexMarkdown(chapters)).toBe([
      '# Images Index',
      '',
      'This index lists every screenshot in the documentation. Image IDs use the form',
      '`<chapter>-<serial>` (for example **2-1** is the first image in chapter 2).',
      'Click an ID to open that chapter and scroll to the image.',
      '',
      '| ID | Chapter | Caption |',
      '|----|---------|---------|',
      '| [1-9](chapter:start#1-9) | 1. [Start](chapter:start) | The home tab, opened |',
      '| [1-10](chapter:start#1-10) | 1. [Start](chapter:start) | Ten |',
      '| [2-1](chapter:tables#2-1) | 2. [Tables \\| Charts](chapter:tables) | No caption |',
      '| [2-1b](chapter:tables#2-1b) | 2. [Tables \\| Charts](chapter:tables) | A&B <tag> "q" done; |',
      '| [2-x](chapter:tables#2-x) | 2. [Tables \\| Charts](chapter:tables) | 2-x |',
      '',
    ].join('\n'))
  })

  test('without figures a single row says so', () => {
    expect(imagesIndexMarkdown([{ id: 'a', title: 'A', markdown: 'text' }]).split('\n').slice(-2)).toEqual(['| — | — | No screenshots found. |', ''])
  })

  test('a caption keeps its inner HTML with white space collapsed', () => {
    expect(chapterFigures(`<figure id='3-1'>\n<figcaption>\n  <strong>Image 3-1:</strong>\n  Two\n  lines\n</figcaption></figure>`)).toEqual([
      { id: '3-1', caption: '<strong>Image 3-1:</strong> Two lines', captionText: 'Two lines' },
    ])
  })

  test('the catalogue builds the index from the sorted chapters', () => {
    const cat = buildHelpCatalog([file('b.md', `---\norder: 2\n---\n${fig('2-1', 'B')}`), file('a.md', `---\norder: 1\n---\n${fig('1-1', 'A')}`)])
    expect(cat.at(-1).markdown).toContain('| [1-1](chapter:a#1-1) | 1. [a](chapter:a) | A |\n| [2-1](chapter:b#2-1) | 2. [b](chapter:b) | B |')
  })
})
