// @vitest-environment happy-dom
// Help search: text blocks, hits with their ranks and sections, uniqueness,
// the cut to 60, context snippets, and marking in texts and in a shown chapter.
import { describe, test, expect } from 'vitest'
import { searchHelp, textBlocks, blockText, contextSnippet, markedParts, highlightInElement, MAX_HITS } from '../src/lib/helpSearch.js'
import { readChapter } from '../src/lib/helpCatalog.js'

const chapter = (name, source) => readChapter(name, source)

describe('text blocks', () => {
  test('cut at headings of levels 2 to 4, Markdown reduced to its words', () => {
    const md = [
      'Intro with `inline code` and ![shot](assets/a.png) and [a link](chapter:x).',
      '```js',
      'const hidden = 1',
      '```',
      '## Tables | *Charts*',
      'Cells | **bold** _em_ ~~gone~~',
      '##### Deep heading stays in its block',
      '### Next',
      '',
    ].join('\n')
    expect(textBlocks(md)).toEqual([
      { heading: null, text: 'Intro with inline code and and a link.' },
      { heading: 'Tables | *Charts*', text: 'Tables Charts Cells bold em gone Deep heading stays in its block' },
      { heading: 'Next', text: 'Next' },
    ])
  })

  test('empty blocks are skipped', () => {
    expect(textBlocks('\n\n```\ncode only\n```\n## A\n')).toEqual([{ heading: 'A', text: 'A' }])
    expect(blockText('~~~\nx\n~~~')).toBe('')
  })
})

describe('hits', () => {
  const cat = [
    chapter('start.md', '---\ntitle: Getting started\n---\n# Getting started\nStart here: open a log.\n## Open a log\nUse the Home tab to open a log.\n## Other\nNothing about it.\n'),
    chapter('tables.md', '---\ntitle: Tables\n---\nColumns come from captures.\n## Sorting\nSort a table by any column; open the menu of a log column.\n'),
  ]

  test('one hit per chapter and section, ordered by rank', () => {
    const hits = searchHelp(cat, '  LOG ')
    expect(hits.map((h) => [h.chapterId, h.sectionId, h.rank, h.snippet])).toEqual([
      ['start', 'open-a-log', 1, 'Open a log'],
      ['start', null, 2, 'Getting started Start here: open a log.'],
      ['tables', 'sorting', 2, '…ting Sort a table by any column; open the menu of a log column.'],
    ])
    expect(hits[0]).toMatchObject({ chapterTitle: 'Getting started', sectionTitle: 'Open a log' })
    expect(hits[1]).toMatchObject({ sectionTitle: null })
  })

  test('a word in a chapter title and its introduction gives one hit of rank 0', () => {
    expect(searchHelp(cat, 'started').map((h) => [h.chapterId, h.rank, h.snippet])).toEqual([['start', 0, 'Getting started']])
  })

  test('a block under a heading that is no listed section belongs to no section', () => {
    const ch = chapter('deep.md', '---\ntoc_depth: 2\n---\nIntro.\n### Hidden topic\nfind me\n')
    expect(searchHelp([ch], 'find me').map((h) => [h.sectionId, h.sectionTitle])).toEqual([[null, null]])
  })

  test('an empty query searches nothing', () => {
    expect(searchHelp(cat, '   ')).toEqual([])
  })

  test('more than 60 matching blocks give 60 hits, title and section hits first', () => {
    const many = Array.from({ length: 40 }, (_, i) => chapter(`c${i}.md`, `Body with word.\n## Word ${i}\nword again\n`))
    many.push(chapter('word.md', 'word'))
    const hits = searchHelp(many, 'word')
    expect(hits).toHaveLength(MAX_HITS)
    expect(hits[0]).toMatchObject({ chapterId: 'word', rank: 0 })
    expect(hits.slice(1, 41).every((h) => h.rank === 1)).toBe(true)
    expect(hits.slice(41).map((h) => h.chapterId)).toEqual(Array.from({ length: 19 }, (_, i) => `c${i}`))
  })
})

describe('context snippets', () => {
  const long = 'a'.repeat(60) + 'NEEDLE' + 'b'.repeat(60)
  test.each([
    ['short text, match inside', 'find the needle here', 'needle', 'find the needle here'],
    ['both sides cut', long, 'needle', `…${'a'.repeat(52)}NEEDLE${'b'.repeat(52)}…`],
    ['match at the start', 'NEEDLE ' + 'c'.repeat(80), 'needle', `NEEDLE ${'c'.repeat(51)}…`],
    ['no match, long text', 'x'.repeat(110), 'zz', `${'x'.repeat(104)}…`],
    ['no match, short text', ' short ', 'zz', 'short'],
    ['no match, exactly 104', 'y'.repeat(104), 'zz', 'y'.repeat(104)],
  ])('%s', (_, text, q, snippet) => expect(contextSnippet(text, q)).toBe(snippet))
})

describe('marking', () => {
  test.each([
    ['Log and log and LOG', 'log', [['Log', true], [' and ', false], ['log', true], [' and ', false], ['LOG', true]]],
    ['aaa', 'aa', [['aa', true], ['a', false]]],
    ['nothing', 'zz', [['nothing', false]]],
    ['text', '', [['text', false]]],
  ])('%j for %j', (text, q, parts) => expect(markedParts(text, q).map((p) => [p.text, p.mark])).toEqual(parts))

  test('a shown chapter: marks replaced on each run, script, style and marks left alone', () => {
    const root = document.createElement('div')
    root.innerHTML = '<h2>Log files</h2><p>Open a <b>log</b>, then a LOG.</p><script>var log = 1</script><style>.log{}</style><pre>log</pre>'
    expect(highlightInElement(root, 'log')).toBe(4)
    expect([...root.querySelectorAll('mark.help-search-mark')].map((m) => m.textContent)).toEqual(['Log', 'log', 'LOG', 'log'])
    expect(root.querySelector('script').textContent).toBe('var log = 1')
    expect(root.querySelector('style').textContent).toBe('.log{}')
    expect(highlightInElement(root, 'open')).toBe(1)
    expect(root.querySelectorAll('mark').length).toBe(1)
    expect(root.querySelector('p').innerHTML).toBe('<mark class="help-search-mark">Open</mark> a <b>log</b>, then a LOG.')
    expect(highlightInElement(root, '')).toBe(0)
    expect(root.innerHTML).toBe('<h2>Log files</h2><p>Open a <b>log</b>, then a LOG.</p><script>var log = 1</script><style>.log{}</style><pre>log</pre>')
  })
})
