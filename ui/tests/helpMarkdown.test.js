// Help chapters rendered to HTML: the chapter's title line left out,
// heading ids, notes as note tables, chapter and external links, image
// sources rewritten.
import { describe, test, expect } from 'vitest'
import { renderHelpMarkdown, rewriteImageSources, helpAssetName, chapterTarget } from '../src/lib/helpMarkdown.js'

const ids = (html) => [...html.matchAll(/<h(\d) id="([^"]*)"/g)].map((m) => `h${m[1]}#${m[2]}`)

describe('headings', () => {
  test('the first line is dropped only when it is a level-1 heading', () => {
    expect(renderHelpMarkdown('# Title\n\nBody')).toBe('<p>Body</p>\n')
    expect(renderHelpMarkdown('Intro\n\n# Later')).toContain('<h1 id="later">Later</h1>')
    expect(renderHelpMarkdown('## Sub\n')).toContain('<h2 id="sub">Sub</h2>')
  })

  test('ids from the text without tags, repeated ones numbered, punctuation-only ones "section"', () => {
    const html = renderHelpMarkdown('# T\n## Usage\n### `Usage`\n## **Tables & charts**\n## ???\n#### Usage')
    expect(ids(html)).toEqual(['h2#usage', 'h3#usage-1', 'h2#tables-charts', 'h2#section', 'h4#usage-2'])
  })

  test('counting starts afresh for each chapter', () => {
    renderHelpMarkdown('## Usage')
    expect(ids(renderHelpMarkdown('## Usage'))).toEqual(['h2#usage'])
  })

  test('line breaks are not turned into <br>', () => {
    expect(renderHelpMarkdown('one\ntwo')).toBe('<p>one\ntwo</p>\n')
  })
})

describe('notes', () => {
  const table = (body) =>
    '<table class="help-note-table" role="note"><tbody><tr><td class="help-note-label-col"><strong>NOTE</strong></td>' +
    `<td class="help-note-body-col">${body}</td></tr></tbody></table>`

  test.each([
    ['a block of one paragraph uses its inner content', 'Before\n\n::: note\nSome **bold** text\n:::\n\nAfter', `<p>Before</p>\n${table('Some <strong>bold</strong> text')}<p>After</p>\n`],
    ['a one-line note', '::: note Keep *this* :::', table('Keep <em>this</em>')],
    ['a note of two blocks is wrapped', '::: note\nFirst\n\n- item\n:::', table('<div class="help-note-body-inner"><p>First</p>\n<ul>\n<li>item</li>\n</ul></div>')],
    ['an empty note renders nothing', 'A\n\n::: note\n\n:::\n\nB', '<p>A</p>\n<p>B</p>\n'],
    ['a note without its closing line stays text', '::: note\nopen', '<p>::: note\nopen</p>\n'],
  ])('%s', (_, md, html) => expect(renderHelpMarkdown(md)).toBe(html))

  test('a note inside fenced code stays code', () => {
    expect(renderHelpMarkdown('```\n::: note\nx\n:::\n```')).toBe('<pre><code>::: note\nx\n:::\n</code></pre>\n')
  })
})

describe('links', () => {
  test.each([
    ['[Tables](chapter:features#tables)', '<a href="chapter:features#tables" class="help-chapter-link" data-chapter-id="features" data-section-id="tables">Tables</a>'],
    ['[All](chapter:reference)', '<a href="chapter:reference" class="help-chapter-link" data-chapter-id="reference" data-section-id="">All</a>'],
    ['[Site](HTTPS://example.org/a?b=1&c=2 \'The "best" site\')', '<a href="HTTPS://example.org/a?b=1&amp;c=2" class="help-external-link" target="_blank" rel="noopener noreferrer" title="The &quot;best&quot; site">Site</a>'],
    ['[Up](#usage)', '<a href="#usage">Up</a>'],
    ['[Mail](mailto:a@b.c)', '<a href="mailto:a@b.c">Mail</a>'],
  ])('%s', (md, html) => expect(renderHelpMarkdown(md)).toBe(`<p>${html}</p>\n`))

  test('in an export, chapter links become links between chapter pages', () => {
    expect(renderHelpMarkdown('[T](chapter:features#tables) [R](chapter:reference)', { links: 'export' })).toBe(
      '<p><a href="../chapters/features.html#tables" class="help-chapter-link">T</a> <a href="../chapters/reference.html" class="help-chapter-link">R</a></p>\n',
    )
  })

  test.each([
    ['chapter:a#b#c', { chapterId: 'a', sectionId: 'b#c' }],
    ['chapter:', { chapterId: '', sectionId: '' }],
    ['Chapter:a', null],
  ])('target %s', (href, target) => expect(chapterTarget(href)).toEqual(target))
})

describe('images', () => {
  test('sources are rewritten through the given function, others left', () => {
    const html = '<figure id="1-1"><img alt="a" src="assets/home.png"><img src=\'./assets/x y.png\' /><img src="https://e.org/i.png"></figure>'
    const out = rewriteImageSources(html, (src) => (helpAssetName(src) ? `/built/${helpAssetName(src)}` : null))
    expect(out).toBe('<figure id="1-1"><img alt="a" src="/built/home.png"><img src="/built/x y.png" /><img src="https://e.org/i.png"></figure>')
  })

  test.each([
    ['assets/a.png', 'a.png'],
    ['./assets/a.png', 'a.png'],
    ['assets/sub/a.png', null],
    ['../assets/a.png', null],
    ['/assets/a.png', null],
  ])('asset name of %s', (src, name) => expect(helpAssetName(src)).toBe(name))
})
