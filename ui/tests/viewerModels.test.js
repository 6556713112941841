// The scroll model, the file line window, the result window and the find
// box of the viewers.
import { test, expect, vi } from 'vitest'
import { createScrollModel, lastScreenStart } from '../src/lib/scrollModel.js'
import { createFileLineWindow } from '../src/lib/fileLineWindow.js'
import { createResultWindow } from '../src/lib/resultWindow.js'
import { createFindBox } from '../src/lib/findBox.js'

test('scrolling moves sub-line by sub-line and lands on the last sub-line of the previous line', () => {
  const m = createScrollModel()
  m.init(3)
  m.setSubLineCountFn((n) => (n === 0 ? 3 : 1))
  m.scrollDown(2)
  expect([m.state.scrollLine, m.state.subLineOffset]).toEqual([0, 2])
  m.scrollDown(5)
  expect([m.state.scrollLine, m.state.subLineOffset]).toEqual([2, 0])
  m.scrollUp(2)
  expect([m.state.scrollLine, m.state.subLineOffset]).toEqual([0, 2])
  m.scrollToLine(99)
  expect(m.state.scrollLine).toBe(2)
  m.scrollHorizontal(-4)
  expect(m.state.scrollX).toBe(0)
})

test('the line window loads around the view, keeps one pending request and drops replies of another file', async () => {
  const asked = []
  const resolvers = []
  const win = createFileLineWindow({
    getLines: (fileId, s, e) => {
      asked.push([fileId, s, e])
      return new Promise((r) => resolvers.push(() => r(Array.from({ length: e - s }, (_, i) => ({ lineNumber: s + i, text: `${fileId}:${s + i}` })))))
    },
    settings: { bufferSize: () => 1000, threshold: () => 100 },
  })
  win.setFile({ fileId: 'f1', lineCount: 100000 })
  const first = win.ensureLinesLoaded(0, 80)
  win.ensureLinesLoaded(5000, 5080)
  win.ensureLinesLoaded(9000, 9080)
  resolvers.shift()()
  await new Promise((r) => setTimeout(r, 0))
  expect(asked).toEqual([['f1', 0, 1000], ['f1', 8540, 9540]])
  resolvers.shift()()
  await first
  expect(win.getLine(9000)).toBe('f1:9000')
  expect(win.getLine(10)).toBe('')
  const late = win.ensureLinesLoaded(50000, 50050)
  win.setFile({ fileId: 'f2', lineCount: 10 })
  resolvers.shift()()
  await late
  expect(win.getLine(50000)).toBe('')
})

test.each([
  ['a run holds the buffer', { lent: true }, 'empties'],
  ['the file was replaced meanwhile', { replace: true }, 'empties'],
  ['any other failure', {}, 'keeps and rejects'],
])('a failed load when %s: the window %s', async (_, { lent = false, replace = false }, want) => {
  let failing = false
  let busy = lent
  const win = createFileLineWindow({
    getLines: async (fileId, s, e) => {
      if (failing) throw 'File not found in session: 1'
      return Array.from({ length: e - s }, (_, i) => ({ text: `${fileId}:${s + i}` }))
    },
    settings: { bufferSize: () => 100, threshold: () => 10 },
    lent: () => busy,
  })
  win.setFile({ fileId: 'f1', lineCount: 1000 })
  busy = false
  await win.ensureLinesLoaded(0, 20)
  busy = lent
  failing = true
  const load = win.ensureLinesLoaded(500, 520)
  if (replace) win.setFile({ fileId: 'f1', lineCount: 1000 })
  if (want === 'empties') {
    await load
    expect(win.range).toEqual({ start: 0, end: 0 })
  } else {
    await expect(load).rejects.toBe('File not found in session: 1')
    expect(win.getLine(5)).toBe('f1:5')
  }
})

test('the result window reads 250 rows around the view, skips what it holds and takes only the latest answer', async () => {
  const asked = []
  const pending = []
  const scroll = createScrollModel()
  const failed = []
  const win = createResultWindow({
    count: async () => 2000,
    rows: (nodeId, offset, limit) => {
      asked.push([nodeId, offset, limit])
      return new Promise((r) => pending.push(() => r(Array.from({ length: limit }, (_, i) => ({ displayText: `r${offset + i}` })))))
    },
    nodeId: () => 'node_1',
    scroll,
    visibleLines: () => 20,
    countFailed: (e) => failed.push(e),
    rowsFailed: (e) => failed.push(e),
  })
  const first = win.load('node_1')
  await Promise.resolve()
  await Promise.resolve()
  pending.shift()()
  await first
  expect(asked).toEqual([['node_1', 0, 100]])
  expect([scroll.state.totalLines, win.line(99), win.line(100)]).toEqual([2000, 'r99', ''])
  win.loadWindow(10, 40)
  expect(asked).toHaveLength(2)
  const stale = win.loadWindow(900, 920)
  const latest = win.loadWindow(1500, 1520)
  expect(asked.slice(2)).toEqual([['node_1', 650, 521], ['node_1', 1250, 521]])
  expect(win.state.loading).toBe(true)
  pending.pop()()
  await latest
  pending.pop()()
  await stale
  expect([win.state.start, win.line(1500), win.state.loading]).toEqual([1250, 'r1500', false])
  win.clear()
  expect([win.state.count, scroll.state.totalLines, failed]).toEqual([0, 0, []])
})

test('the find box searches 280 ms after the last keystroke and steps round at both ends', async () => {
  vi.useFakeTimers()
  try {
    const scroll = createScrollModel()
    scroll.init(100)
    const queries = []
    const box = createFindBox({ scroll, search: async (q) => (queries.push(q), [4, 40, 80]), onError: () => {} })
    box.state.text = 'er'
    box.schedule()
    await vi.advanceTimersByTimeAsync(200)
    box.state.text = ' err '
    box.schedule()
    await vi.advanceTimersByTimeAsync(280)
    expect(queries).toEqual(['err'])
    expect([box.currentLine, scroll.state.scrollLine]).toEqual([4, 4])
    box.step(-1)
    expect([box.currentLine, scroll.state.scrollLine]).toEqual([80, 80])
    box.step(1)
    expect(box.currentLine).toBe(4)
    box.reset()
    expect([box.state.text, box.state.matches, box.currentLine]).toEqual(['', [], null])
  } finally {
    vi.useRealTimers()
  }
})

test('a reply that a newer position has overtaken is dropped, one that covers it is taken', async () => {
  const resolvers = []
  const loaded = []
  const win = createFileLineWindow({
    getLines: (fileId, s, e) =>
      new Promise((r) => resolvers.push(() => r(Array.from({ length: e - s }, (_, i) => ({ text: `L${s + i}` }))))),
    settings: { bufferSize: () => 1000, threshold: () => 100 },
  })
  win.setOnLinesLoaded(() => loaded.push(win.range.start))
  win.setFile({ fileId: 'f', lineCount: 2000000 })
  const done = win.ensureLinesLoaded(0, 40)
  win.ensureLinesLoaded(1000000, 1000040) // the scrollbar was dragged to the middle
  resolvers.shift()()
  await new Promise((r) => setTimeout(r, 0))
  expect(win.getLine(10)).toBe('') // the old place was never painted
  expect(loaded).toEqual([])
  resolvers.shift()()
  await done
  expect(win.getLine(1000000)).toBe('L1000000')
  expect(loaded).toEqual([999520])
  // A far jump from the loaded lines: the lines in view with a small margin
  // first (painted at once), the whole window around them next.
  const near = win.ensureLinesLoaded(1500000, 1500040)
  resolvers.shift()()
  await new Promise((r) => setTimeout(r, 0))
  expect(win.range).toEqual({ start: 1499900, end: 1500141 })
  expect(win.getLine(1500040)).toBe('L1500040')
  resolvers.shift()()
  await near
  expect(win.range).toEqual({ start: 1499520, end: 1500520 })
  expect(loaded).toEqual([999520, 1499900, 1499520])
  // A newer position inside the quick reply in flight: the reply serves
  // it, and the window around the newer position follows.
  const again = win.ensureLinesLoaded(100000, 100040)
  win.ensureLinesLoaded(100010, 100050)
  resolvers.shift()()
  await new Promise((r) => setTimeout(r, 0))
  expect(win.getLine(100050)).toBe('L100050')
  resolvers.shift()()
  await again
  expect(win.range).toEqual({ start: 99530, end: 100530 })
  expect(resolvers).toEqual([])
})

test.each([
  ['a short file', 5, 10, () => 1, 0],
  ['an empty file', 0, 10, () => 1, 0],
  ['plain lines', 2000000, 30, () => 1, 1999970],
  ['wrapped lines of three rows', 100, 10, () => 3, 97],
  ['a last line taller than the screen', 100, 4, (n) => (n === 99 ? 9 : 1), 99],
  ['rows that do not divide the screen', 100, 10, (n) => (n % 2 ? 2 : 3), 96],
])('the last screenful of %s starts where the remaining rows fit', (_, total, rows, subLines, want) => {
  expect(lastScreenStart(total, rows, subLines)).toBe(want)
})

test('a find shows that it searches, and the answer of a search that a newer one overtook is dropped', async () => {
  vi.useFakeTimers()
  try {
    const scroll = createScrollModel()
    scroll.init(1000)
    const pending = {}
    const box = createFindBox({ scroll, search: (q) => new Promise((r) => (pending[q] = r)), onError: () => {} })
    box.state.text = 'slow'
    box.schedule()
    await vi.advanceTimersByTimeAsync(280)
    expect(box.state.searching).toBe(true)
    box.state.text = 'quick'
    box.schedule()
    await vi.advanceTimersByTimeAsync(280)
    pending.quick([7])
    await vi.advanceTimersByTimeAsync(0)
    expect([box.state.matches, box.state.searching]).toEqual([[7], false])
    pending.slow([1, 2, 3]) // late, for a text no longer in the box
    await vi.advanceTimersByTimeAsync(0)
    expect([box.state.matches, box.currentLine, scroll.state.scrollLine]).toEqual([[7], 7, 7])
    // Emptying the box while a search runs: no late answer fills it again.
    box.state.text = 'again'
    box.schedule()
    await vi.advanceTimersByTimeAsync(280)
    box.reset()
    expect(box.state.searching).toBe(false)
    pending.again([9])
    await vi.advanceTimersByTimeAsync(0)
    expect([box.state.matches, box.state.searching]).toEqual([[], false])
  } finally {
    vi.useRealTimers()
  }
})
