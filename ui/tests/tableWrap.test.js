import { describe, it, expect } from 'vitest'
import { wrapWidths, wrapText, wrapLineHeight, wrappedRowHeight, rowLayout, wrappedVisibleRange } from '../src/lib/tableWrap.js'
import { dragScrollStep, scrollScale, MAX_SPACER_HEIGHT, HEADER_HEIGHT } from '../src/lib/tableWindow.js'

// Every character 10 pixels wide, so a room of 100 holds ten.
const mono = (t) => Array.from(t).length * 10

describe('wrapping the last column', () => {
  it.each([
    ['fits on one line', 'short text', 100, ['short text']],
    ['cut at the last space when it lies at 60 % or later', 'aaaaaaa bbbbbbb', 100, ['aaaaaaa', 'bbbbbbb']],
    ['cut hard when the last space comes before 60 %', 'aa bbbbbbbbbbbbb', 100, ['aa bbbbbbb', 'bbbbbb']],
    ['a space at exactly 60 % moves the cut', 'aaaaaa bbbbbb', 100, ['aaaaaa', 'bbbbbb']],
    ['no space: the longest prefix that fits', 'abcdefghijklmnopqrstuvwxy', 100, ['abcdefghij', 'klmnopqrst', 'uvwxy']],
    ['the rest loses its leading spaces, lines their trailing ones', 'aaaaaaaaaa     bbb   ', 100, ['aaaaaaaaaa', 'bbb']],
    ['line breaks start paragraphs, empty ones stay empty lines', 'one\r\n\ntwo', 100, ['one', '', 'two']],
    ['a room narrower than one character still takes one', 'abc', 5, ['a', 'b', 'c']],
    ['an empty text is one empty line', '', 100, ['']],
    ['characters outside the basic plane are not split', '😀😀😀', 20, ['😀😀', '😀']],
  ])('%s', (_, text, room, want) => {
    expect(wrapText(text, room, mono)).toEqual(want)
  })

  it('measures by halving, not character by character', () => {
    let calls = 0
    const counting = (t) => {
      calls++
      return mono(t)
    }
    wrapText('x'.repeat(4000), 1000, counting)
    // 40 lines, each found in about log2 of the rest's length.
    expect(calls).toBeLessThan(40 * 14)
  })

  it('gives the last column the rest of the view, at least 220 pixels', () => {
    expect(wrapWidths([100, 150, 80], 1000)).toEqual([100, 150, 750])
    expect(wrapWidths([400, 500, 80], 1000)).toEqual([400, 500, 220])
    expect(wrapWidths([], 1000)).toEqual([])
  })

  it('grows a row to hold all its lines', () => {
    expect(wrapLineHeight(13)).toBe(14)
    expect(wrapLineHeight(6)).toBe(12)
    expect(wrappedRowHeight(1, 28, 14)).toBe(28)
    expect(wrappedRowHeight(5, 28, 14)).toBe(78)
  })
})

describe('row layout with wrapped heights', () => {
  // 100 rows of 28; the loaded rows 10..12 are 28, 70 and 42 high.
  const lay = rowLayout(100, 28, 10, [28, 70, 42])
  it('places rows by the prefix sums of the loaded heights', () => {
    expect([lay.top(0), lay.top(10), lay.top(11), lay.top(12), lay.top(13), lay.top(14)]).toEqual([0, 280, 308, 378, 420, 448])
    expect([lay.height(9), lay.height(11), lay.height(13)]).toEqual([28, 70, 28])
    expect(lay.totalHeight).toBe(100 * 28 + 42 + 14)
  })
  it.each([
    [0, 0], [279, 9], [280, 10], [307, 10], [308, 11], [377, 11], [378, 12], [419, 12], [420, 13], [447, 13], [448, 14],
    [-5, 0], [1e9, 99],
  ])('finds the row at offset %d', (y, row) => {
    expect(lay.rowAt(y)).toBe(row)
  })
  it('without loaded heights is the plain grid', () => {
    const plain = rowLayout(10_000_000, 28)
    expect(plain.totalHeight).toBe(280_000_000)
    expect(plain.rowAt(140_000_000)).toBe(5_000_000)
    expect(rowLayout(0, 28).rowAt(10)).toBe(0)
  })
  it('a window loaded past the end keeps only rows of the table', () => {
    const short = rowLayout(3, 28, 1, [50, 50, 50, 50])
    expect(short.totalHeight).toBe(28 + 100)
  })
  it('visible rows run from the top row to the bottom row plus three', () => {
    expect(wrappedVisibleRange(lay, 300, 100, 100)).toEqual({ first: 10, end: 15 })
    expect(wrappedVisibleRange(lay, 2700, 500, 100)).toEqual({ first: 94, end: 100 })
    expect(wrappedVisibleRange(rowLayout(0, 28), 0, 100, 0)).toEqual({ first: 0, end: 0 })
  })
})

describe('scrolling while a drag selection is past the edge', () => {
  const H = 400
  const W = 800
  it.each([
    ['inside the rows: no scroll', 300, 200, 0, 0],
    ['over the header scrolls up', 300, HEADER_HEIGHT - 10, 0, -7],
    ['below the view scrolls down', 300, H + 10, 0, 7],
    ['far below scrolls faster, up to ten rows', 300, H + 10_000, 0, 280],
    ['left of the view scrolls left', -20, 200, -12, 0],
    ['right and below scroll both ways', W + 4, H + 2, 4, 3],
    ['far right is capped', W + 5000, 200, 240, 0],
  ])('%s', (_, x, y, dx, dy) => {
    expect(dragScrollStep(x, y, W, H, 28)).toEqual({ dx, dy })
  })
})

describe('scroll scaling of very tall tables', () => {
  it.each([
    ['a table that fits keeps native offsets', 30 + 1000 * 28, 600, 30 + 1000 * 28, 1],
    ['exactly the cap still fits', MAX_SPACER_HEIGHT, 600, MAX_SPACER_HEIGHT, 1],
  ])('%s', (_, content, view, spacer, ratio) => {
    expect(scrollScale(content, view)).toEqual({ spacer, ratio })
  })
  it('maps the whole range of ten million rows onto a capped box', () => {
    const content = 30 + 10_000_000 * 28
    const view = 600
    const { spacer, ratio } = scrollScale(content, view)
    expect(spacer).toBe(MAX_SPACER_HEIGHT)
    // The bottom of the box is the bottom of the table, the middle its middle.
    expect((spacer - view) * ratio).toBeCloseTo(content - view, 3)
    expect(((spacer - view) / 2) * ratio).toBeCloseTo((content - view) / 2, 3)
  })
})
