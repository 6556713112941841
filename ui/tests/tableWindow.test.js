import { describe, it, expect } from 'vitest'
import { parseRange, headerItems, displayedColumns, tableRow, subRows, nextWindow, missingRows, marginPieces, mergeRows, visibleRange, sortAfterClick, applyColumnFilter, clearColumnFilter,
  filteredColumns, clampWidth, stretchWidths, headerHit, selectionText } from '../src/lib/tableWindow.js'

describe('range columns', () => {
  it('parses start, stated maximum and items', () => {
    expect(parseRange('[fld1.1;fld1.2 .. fld3.1;fld3.2]')).toEqual({ startN: 1, maxN: 3, parts: [{ prefix: 'fld', suffix: '.1' }, { prefix: 'fld', suffix: '.2' }] })
    expect(parseRange(' [2.s1.1;2.s1.2 .. 2.s32.1;2.s32.2] ')).toEqual({ startN: 1, maxN: 32, parts: [{ prefix: '2.s', suffix: '.1' }, { prefix: '2.s', suffix: '.2' }] })
    expect(parseRange('[x1 .. x12]')).toEqual({ startN: 1, maxN: 12, parts: [{ prefix: 'x', suffix: '' }] })
    expect(parseRange('[x1 .. ]')).toEqual({ startN: 1, maxN: 1, parts: [{ prefix: 'x', suffix: '' }] })
    expect(parseRange('$1')).toBeNull()
    expect(headerItems('[Field Name; Field Value]')).toEqual(['Field Name', 'Field Value'])
    expect(headerItems('Plain')).toEqual([])
  })

  it('expands without sub-rows to the highest N found, else the stated maximum', () => {
    const config = { columns: [{ header: 'T', captureRef: '$1' }, { header: '[Name;Value]', captureRef: '[f1.1;f1.2 .. f9.1;f9.2]' }] }
    const found = displayedColumns(config, () => 2).columns.map((c) => [c.header, c.captureRef])
    expect(found).toEqual([['T', '$1'], ['Name', 'f1.1'], ['Value', 'f1.2'], ['Name', 'f2.1'], ['Value', 'f2.2']])
    expect(displayedColumns(config, () => 0).columns.length).toBe(1 + 18)
  })

  it('in sub-row mode replaces the first range column by one column per item', () => {
    const config = { subRowMode: true, columns: [{ header: 'T', captureRef: '$1' }, { header: '[Name]', captureRef: '[f1.1;f1.2 .. f3.1;f3.2]' }] }
    const { columns, subRange } = displayedColumns(config)
    expect(columns.map((c) => [c.header, c.captureRef])).toEqual([['T', '$1'], ['Name', '__subrow_0'], ['Field 2', '__subrow_1']])
    expect(subRange.maxN).toBe(3)
  })
})

describe('rows', () => {
  const config = { subRowMode: true, columns: [{ header: 'T', captureRef: '$1' }, { header: '[N;V]', captureRef: '[fld1.1;fld1.2 .. fld3.1;fld3.2]' }] }
  const { columns, subRange } = displayedColumns(config)
  const result = (pairs) => {
    const scopedCaptures = {}
    pairs.forEach(([n, v], i) => { scopedCaptures[`fld${i + 1}.1`] = n; scopedCaptures[`fld${i + 1}.2`] = v })
    return { lineNumber: 7, captures: [null, 'time'], scopedCaptures, captureStyles: { 1: { fgColor: '#f00', bgColor: '#0f0' } } }
  }

  it('gives three sub-rows for three pairs, only the first with the other columns', () => {
    const rows = subRows(result([['a', '1'], ['b', '2'], ['c', '3']]), columns, subRange, 4)
    expect(rows.map((r) => [r.values.$1 ?? '', r.values.__subrow_0, r.values.__subrow_1, r.groupIndex, r.isSubRow])).toEqual([
      ['time', 'a', '1', 4, false], ['', 'b', '2', 4, true], ['', 'c', '3', 4, true],
    ])
    expect(rows[0].cellStyles.$1).toEqual({ color: '#f00', backgroundColor: '#0f0' })
    expect(rows[1].cellStyles).toEqual({})
  })

  it('gives one row for one pair and for none', () => {
    expect(subRows(result([['a', '1']]), columns, subRange, 0).length).toBe(1)
    const none = subRows(result([]), columns, subRange, 0)
    expect(none.length).toBe(1)
    expect(none[0].values).toMatchObject({ $1: 'time', __subrow_0: '', __subrow_1: '' })
  })

  it('reads plain cells from captures and the display text', () => {
    const r = tableRow({ lineNumber: 3, displayText: 'whole', captures: [null, 'g1'] }, [{ captureRef: '$0' }, { captureRef: '$1' }, { captureRef: '$9' }])
    expect(r).toEqual({ sourceLine: 3, values: { $0: 'whole', $1: 'g1', $9: '' }, cellStyles: {} })
  })
})

describe('row window', () => {
  it.each([
    ['first load', 0, 30, 10000000, 0, 0, { start: 0, end: 390 }],
    ['inside with spare rows', 500, 530, 10000000, 0, 1000, null],
    ['close to the end of the window', 900, 930, 10000000, 0, 1000, { start: 540, end: 1290 }],
    ['far away', 5000000, 5000030, 10000000, 0, 1000, { start: 4999640, end: 5000390 }],
    ['end of a small table', 10, 40, 50, 0, 50, null],
    ['request past the end is clamped', 90, 140, 100, 0, 0, { start: 0, end: 100 }],
  ])('%s', (_, first, end, total, start, stop, want) => {
    expect(nextWindow(first, end, total, start, stop)).toEqual(want)
  })

  it.each([
    ['all loaded', 10, 40, 0, 100, null],
    ['nothing loaded', 10, 40, 0, 0, { start: 10, end: 40 }],
    ['past the end of the window', 90, 120, 0, 100, { start: 100, end: 120 }],
    ['before the start of the window', 90, 120, 100, 200, { start: 90, end: 100 }],
    ['away from the window', 500, 530, 0, 100, { start: 500, end: 530 }],
    ['taller than the window', 90, 220, 100, 200, { start: 90, end: 220 }],
    ['an empty view', 40, 40, 0, 0, null],
  ])('rows missing from the view: %s', (_, first, end, start, stop, want) => {
    expect(missingRows(first, end, start, stop)).toEqual(want)
  })

  it.each([
    ['spare rows on both sides', 500, 530, 10000000, 0, 1000, []],
    ['the top of the table: below only', 0, 30, 10000000, 0, 30, [{ start: 30, end: 390 }]],
    ['both sides short: below first', 1000, 1030, 10000000, 1000, 1030, [{ start: 1030, end: 1390 }, { start: 640, end: 1000 }]],
    ['the end of the table: above only', 9999970, 10000000, 10000000, 9999970, 10000000, [{ start: 9999610, end: 9999970 }]],
    ['nothing loaded yet', 0, 30, 100, 0, 0, []],
  ])('margin pieces: %s', (_, first, end, total, start, stop, want) => {
    expect(marginPieces(first, end, total, start, stop)).toEqual(want)
  })

  const span = (a, b) => Array.from({ length: b - a }, (_, i) => a + i)
  it.each([
    ['into an empty window', 0, [], 10, span(10, 20), 10, 20, 10, span(10, 20)],
    ['after the window', 0, span(0, 10), 10, span(10, 20), 0, 20, 0, span(0, 20)],
    ['before the window', 10, span(10, 20), 0, span(0, 10), 0, 20, 0, span(0, 20)],
    ['over part of the window', 0, span(0, 10), 5, span(5, 15), 0, 15, 0, span(0, 15)],
    ['away from the window', 0, span(0, 10), 50, span(50, 60), 50, 60, 50, span(50, 60)],
  ])('rows merged %s', (_, start, loaded, at, rows, first, end, wantStart, want) => {
    expect(mergeRows(start, loaded, at, rows, first, end)).toEqual({ start: wantStart, rows: want })
  })

  it('the merged window keeps at most `keep` rows on each side of the view', () => {
    expect(mergeRows(0, span(0, 100), 100, span(100, 110), 100, 110, 20)).toEqual({ start: 80, rows: span(80, 110) })
    expect(mergeRows(100, span(100, 200), 90, span(90, 100), 90, 95, 5)).toEqual({ start: 90, rows: span(90, 100) })
  })

  it('computes the visible rows below the header', () => {
    expect(visibleRange(0, 330, 28, 1000)).toEqual({ first: 0, end: 13 })
    expect(visibleRange(2800, 330, 28, 105)).toEqual({ first: 100, end: 105 })
  })
})

describe('sorting and filters', () => {
  it('three clicks sort ascending, descending, ascending', () => {
    let vs = { sortColumn: null, sortDescending: false }
    const seen = []
    for (let i = 0; i < 3; i++) {
      vs = sortAfterClick(vs, 'Num')
      seen.push(vs.sortDescending)
    }
    expect(seen).toEqual([false, true, false])
    expect(sortAfterClick({ sortColumn: 'A', sortDescending: true }, 'B')).toEqual({ sortColumn: 'B', sortDescending: false })
  })

  const all = ['b', 'a', 'c']
  it.each([
    ['no value keeps an empty list', [], { Col: [] }],
    ['all values remove the filter', ['c', 'a', 'b'], {}],
    ['some values are stored sorted', ['c', 'a'], { Col: ['a', 'c'] }],
  ])('%s', (_, selected, filters) => {
    const out = applyColumnFilter({ columnFilters: {}, columnPatternFilters: { Col: { expression: 'x' } } }, 'Col', { mode: 'values', selected, all })
    expect(out.viewState.columnFilters).toEqual(filters)
    expect(out.viewState.columnPatternFilters).toEqual({})
  })

  it('a pattern filter needs a pattern and replaces the value filter', () => {
    const vs = { columnFilters: { Col: ['a'] }, columnPatternFilters: {} }
    expect(applyColumnFilter(vs, 'Col', { mode: 'pattern', pattern: '  ' }).error).toBeTruthy()
    const out = applyColumnFilter(vs, 'Col', { mode: 'pattern', pattern: ' .*Sgv.* ' }).viewState
    expect(out).toEqual({ columnFilters: {}, columnPatternFilters: { Col: { expression: '.*Sgv.*' } } })
    expect(filteredColumns(out)).toEqual(['Col'])
    expect(clearColumnFilter({ columnFilters: { Col: [] }, columnPatternFilters: { Col: { expression: 'x' } } }, 'Col')).toEqual({ columnFilters: {}, columnPatternFilters: {} })
  })
})

describe('columns and selection', () => {
  it('keeps widths within 52 and 4000 and stretches narrow sets', () => {
    expect([clampWidth(10), clampWidth(300), clampWidth(9000)]).toEqual([52, 300, 4000])
    expect(stretchWidths([100, 100], 500)).toEqual([250, 250])
    expect(stretchWidths([300, 300], 500)).toEqual([300, 300])
    expect(stretchWidths([10], 30)).toEqual([10])
  })

  it.each([
    [60, 0, 100, 'sort'], [75, 0, 100, 'sort'], [78, 0, 100, 'filter'], [97, 0, 100, 'filter'], [10, 0, 100, null], [98, 0, 100, null],
    [30, 0, 51, null], [15, 0, 51, null],
  ])('x %d in [%d, %d) hits %s', (x, l, r, want) => expect(headerHit(x, l, r)).toBe(want))

  it('copies a rectangle as tab-separated lines, unloaded rows empty', () => {
    const columns = [{ captureRef: 'a' }, { captureRef: 'b' }, { captureRef: 'c' }]
    const rows = { 0: { values: { a: '1', b: '2', c: '3' } }, 1: { values: { a: '4', b: '5', c: '6' } } }
    expect(selectionText({ rowStart: 0, rowEnd: 1, colStart: 0, colEnd: 2 }, columns, (r) => rows[r])).toBe('1\t2\t3\n4\t5\t6')
    expect(selectionText({ rowStart: 1, rowEnd: 2, colStart: 1, colEnd: 2 }, columns, (r) => rows[r])).toBe('5\t6\n\t')
  })
})
