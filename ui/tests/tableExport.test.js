import { describe, it, expect } from 'vitest'
import { exportColumns, tableElement, ownPlainLine, rowsWithin, selectionSpan, fixedWidthText, csvText, csvField, withExtension } from '../src/lib/tableExport.js'

const columns = [
  { header: 'Name', captureRef: '__subrow_0', sortType: 'string' },
  { header: 'Value', captureRef: '__subrow_1', sortType: 'decimal' },
  { header: 'T', captureRef: '$1', sortType: 'string' },
]
const row = (a, b, c) => ({ values: { __subrow_0: a, __subrow_1: b, $1: c } })

describe('table export rules', () => {
  it('sends only header and reference of the shown columns', () => {
    expect(exportColumns(columns)).toEqual([
      { header: 'Name', captureRef: '__subrow_0' }, { header: 'Value', captureRef: '__subrow_1' }, { header: 'T', captureRef: '$1' },
    ])
  })

  it.each([
    ['the table of a document', '<!doctype html><body><p>x</p><table border="1"><tr><td>a</td></tr></table></body>', '<table border="1"><tr><td>a</td></tr></table>'],
    ['up to the last closing tag', '<table><tr><td><table></table></td></tr></table>\n', '<table><tr><td><table></table></td></tr></table>'],
    ['no table at all', '<html><body>nothing</body></html>', '<table></table>'],
    ['an unclosed table', '<table><tr>', '<table></table>'],
    ['no answer', undefined, '<table></table>'],
  ])('cuts out %s', (_, html, want) => {
    expect(tableElement(html)).toBe(want)
  })

  it('takes a single row line out of its plain export', () => {
    expect(ownPlainLine('Name | T\n─────┼──\nann  | 1')).toBe('ann  | 1')
    expect(ownPlainLine('Name\n────')).toBe('')
    expect(ownPlainLine('')).toBe('')
  })

  it('clamps a selection to the shown columns and the table rows', () => {
    expect(selectionSpan({ rowStart: 8, rowEnd: 11, colStart: 1, colEnd: 7 }, columns, 10)).toEqual({
      columns: [{ header: 'Value', captureRef: '__subrow_1' }, { header: 'T', captureRef: '$1' }], rows: [8, 9],
    })
    expect(selectionSpan(null, columns, 10)).toBeNull()
    expect(selectionSpan({ rowStart: 0, rowEnd: 0, colStart: 5, colEnd: 6 }, columns, 10)).toBeNull()
    expect(rowsWithin([-1, 0, 2.5, 3, 4], 4)).toEqual([0, 3])
  })

  it('lays out loaded rows as fixed-width text', () => {
    const text = fixedWidthText(columns, [row('alpha', '1', 'x'), row('b', '12345678', ''), { values: {} }])
    expect(text.split('\n')).toEqual([
      'Name  | Value    | T',
      '──────┼──────────┼──',
      'alpha | 1        | x',
      'b     | 12345678 |  ',
      '      |          |  ',
    ])
  })

  it('writes loaded rows as CSV, quoting what needs it', () => {
    expect(csvText(columns, [row('a,b', 'say "hi"', 'two\nlines'), row('plain', '', 'x')])).toBe(
      'Name,Value,T\n"a,b","say ""hi""","two\nlines"\nplain,,x',
    )
    expect(csvField('cr\r')).toBe('"cr\r"')
  })

  it.each([
    ['results.txt', 'csv', 'results.txt.csv'],
    ['out.CSV', 'csv', 'out.CSV'],
    ['/tmp/t.html', 'html', '/tmp/t.html'],
  ])('saves %s with the right extension', (path, ext, want) => {
    expect(withExtension(path, ext)).toBe(want)
  })
})
