// The copy order: the page's clipboard first, the back end's after it, and
// a rejection when neither took the text; the cut of a file selection.
import { test, expect, vi, beforeEach, afterEach } from 'vitest'

const backEnd = vi.hoisted(() => ({ text: vi.fn(), lines: vi.fn(), html: vi.fn() }))
vi.mock('../src/services/fileCommands.js', () => ({
  writeClipboardText: backEnd.text,
  writeClipboardHtml: backEnd.html,
  copyLinesToClipboard: backEnd.lines,
  getFileRangeText: vi.fn(),
}))
const { copyText, copyFileSelection, selectionText, PAGE_COPY_MAX_LINES } = await import('../src/services/clipboard.js')

const noClipboard = 'Failed to write to clipboard: no clipboard is available: the program runs without its window'
let pageWrites
let execOk

function stubPage({ api, exec }) {
  pageWrites = []
  execOk = exec
  vi.stubGlobal('navigator', {
    clipboard: {
      writeText: async (t) => {
        if (!api) throw new Error('NotAllowedError')
        pageWrites.push(['api', t])
      },
    },
  })
  vi.stubGlobal('document', {
    activeElement: null,
    body: { appendChild: () => {} },
    createElement: () => ({ style: {}, select() {}, remove() {}, set value(v) { this.v = v }, get value() { return this.v } }),
    execCommand: () => {
      if (execOk) pageWrites.push(['exec'])
      return execOk
    },
  })
}

beforeEach(() => {
  backEnd.text.mockReset()
  backEnd.lines.mockReset()
})
afterEach(() => vi.unstubAllGlobals())

test.each([
  ['the browser API takes it', { api: true, exec: true }, 'ok', [['api', 'x']], 0],
  ['only the copy command works', { api: false, exec: true }, 'ok', [['exec']], 0],
  ['the page cannot, the back end can', { api: false, exec: false }, 'ok', [], 1],
  ['nothing can', { api: false, exec: false, backEndFails: true }, noClipboard, [], 1],
])('copying text when %s', async (_, page, want, writes, backEndCalls) => {
  stubPage(page)
  if (page.backEndFails) backEnd.text.mockRejectedValue(noClipboard)
  else backEnd.text.mockResolvedValue(null)
  const got = await copyText('x').then(() => 'ok', (e) => e)
  expect(got).toBe(want)
  expect(pageWrites).toEqual(writes)
  expect(backEnd.text).toHaveBeenCalledTimes(backEndCalls)
})

test('a file selection is cut to its chars and copied in the page; a huge one the back end copies', async () => {
  stubPage({ api: true, exec: false })
  const read = vi.fn(async () => 'alpha\nbravo\ncharlie')
  await copyFileSelection('f1', { start: { line: 4, char: 2 }, end: { line: 6, char: 3 } }, read)
  expect(read).toHaveBeenCalledWith('f1', 4, 7)
  expect(pageWrites).toEqual([['api', 'pha\nbravo\ncha']])
  expect(backEnd.lines).not.toHaveBeenCalled()

  backEnd.lines.mockRejectedValue(noClipboard)
  const huge = { start: { line: 0, char: 0 }, end: { line: PAGE_COPY_MAX_LINES, char: 0 } }
  await expect(copyFileSelection('f1', huge, read)).rejects.toBe(noClipboard)
  expect(read).toHaveBeenCalledTimes(1)
  expect(backEnd.lines).toHaveBeenCalledWith('f1', 0, PAGE_COPY_MAX_LINES, 0, 0)
})

test.each([
  ['one line', 'hello world', [0, 6, 0, 11], 'world'],
  ['an empty part', 'abc', [0, 1, 0, 1], ''],
  ['whole lines', 'a\nb\nc', [3, 0, 5, 1], 'a\nb\nc'],
  ['past the end of a line', 'ab\ncd', [0, 1, 1, 99], 'b\ncd'],
])('the selected text of %s', (_, text, [l0, c0, l1, c1], want) => {
  expect(selectionText(text, { start: { line: l0, char: c0 }, end: { line: l1, char: c1 } })).toBe(want)
})
