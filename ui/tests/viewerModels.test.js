// The scroll model and the file line window of the viewers.
import { test, expect } from 'vitest'
import { createScrollModel } from '../src/lib/scrollModel.js'
import { createFileLineWindow } from '../src/lib/fileLineWindow.js'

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
