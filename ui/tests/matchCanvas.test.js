// What the designers' canvases paint, seen through a recording 2-D context:
// the messages without a match, the capture labels and colours, and the
// markers of the match's start and end.
import { test, expect } from 'vitest'
import { paintMatch, paintReplaced, scrollThumb } from '../src/lib/matchCanvas.js'

function recorder() {
  const ops = []
  const ctx = {
    fillStyle: '', strokeStyle: '', font: '', lineWidth: 1, textAlign: 'left',
    measureText: () => ({ width: 10 }),
    fillRect: (x, y, w, h) => ops.push(['rect', ctx.fillStyle, x, y, w, h]),
    strokeRect: (x, y, w, h) => ops.push(['stroke', ctx.strokeStyle, x, y, w, h]),
    fillText: (t, x, y) => ops.push(['text', t, ctx.fillStyle, x, y]),
    beginPath() {}, closePath() {},
    moveTo: (x, y) => ops.push(['move', ctx.fillStyle, x, y]),
    lineTo() {}, fill() {},
  }
  return { ctx, ops, texts: () => ops.filter((o) => o[0] === 'text').map((o) => [o[1], o[2]]) }
}

const none = { matched: false, captures: [], error: null }

test.each([
  [{ text: '', pattern: '', result: none, emptyHint: true }, [['Enter example text and a regex pattern', '#666']]],
  [{ text: '', pattern: '', result: none, emptyHint: false }, []],
  [{ text: 'abc', pattern: 'x', result: none, emptyHint: true }, [['No match', '#888']]],
  [{ text: 'abc', pattern: '(', result: { ...none, error: 'bad' }, emptyHint: true }, []],
  [{ text: '', pattern: 'x', result: { matched: true, captures: [{ group: 0, start: 0, end: 0, text: '' }] } }, [['No content', '#666']]],
])('match canvas message %#', (o, expected) => {
  const r = recorder()
  paintMatch(r.ctx, 400, 200, 0, o)
  expect(r.texts()).toEqual(expected)
})

test('captures are boxed in their colours and labelled; the start marker only inside a row', () => {
  // width 400 → (400 - 32) / 10 = 36 characters per row
  const captures = [
    { group: 0, start: 4, end: 12, text: 'user=bob' },
    { group: 1, name: 'who', start: 9, end: 12, text: 'bob' },
    { group: 14, name: null, start: 4, end: 8, text: 'user' },
  ]
  const r = recorder()
  const height = paintMatch(r.ctx, 400, 200, 0, { text: 'say user=bob', pattern: 'p', result: { matched: true, captures }, showStart: true })
  expect(height).toBe(8 + 36 + 8)
  expect(r.texts()).toEqual([['say user=bob', '#e0e0e0'], ['$1 (who)', '#E74C3C'], ['$14', '#C0392B']])
  expect(r.ops.filter((o) => o[0] === 'stroke').map((o) => [o[1], o[2], o[4]])).toEqual([['#E74C3C', 12 + 90, 30], ['#C0392B', 12 + 40, 40]])
  const markers = r.ops.filter((o) => o[0] === 'move').map((o) => o[1])
  expect(markers).toEqual(['#E74C3C', '#E74C3C', '#2ECC71', '#2ECC71'])

  const atRowStart = recorder()
  paintMatch(atRowStart.ctx, 400, 200, 0, { text: 'bob', pattern: 'p', showStart: true,
    result: { matched: true, captures: [{ group: 0, start: 0, end: 3, text: 'bob' }] } })
  expect(atRowStart.ops.filter((o) => o[0] === 'move').map((o) => o[1])).toEqual(['#E74C3C', '#E74C3C'])
})

test.each([
  [{ matched: true, captures: [{}], replacedText: '', error: null }, '', [['No replacement defined', '#888']]],
  [{ matched: false, captures: [], replacedText: '', error: null }, '$1', [['No match', '#888']]],
  [{ matched: false, captures: [], replacedText: '', error: 'bad' }, '$1', []],
  [{ matched: true, captures: [{}], replacedText: 'Domain: x\ny', error: null }, 'Domain: $1', [['Domain: x\ny', '#c8ffc8']]],
])('replacement canvas %#', (result, replacement, expected) => {
  const r = recorder()
  paintReplaced(r.ctx, 400, 200, 0, { result, replacement })
  expect(r.texts()).toEqual(expected)
})

test.each([
  [100, 100, 0, null],
  [100, 1000, 0, { top: 0, size: 20 }],
  [100, 200, 100, { top: 50, size: 50 }],
])('scroll thumb of a %i px canvas over %i px at %i', (h, content, scroll, thumb) => {
  expect(scrollThumb(h, content, scroll)).toEqual(thumb)
})
