// The pure rules behind the table's context menu: which columns and rows an
// entry exports, the table element cut out of an exported document, and the
// fixed-width text and CSV built from loaded sub-rows.

// The shown columns as the export wants them.
export const exportColumns = (columns) => (columns ?? []).map((c) => ({ header: c.header, captureRef: c.captureRef }))

// The table element of an exported HTML document: from "<table" to the last
// "</table>", or an empty table when there is none.
export function tableElement(html) {
  const text = String(html ?? '')
  const start = text.indexOf('<table')
  const end = text.lastIndexOf('</table>')
  if (start < 0 || end < start) return '<table></table>'
  return text.slice(start, end + '</table>'.length)
}

// The line of one row in a "table_plain" export of that single row (the
// export starts with a header line and a rule).
export function ownPlainLine(plain) {
  const lines = String(plain ?? '').split('\n')
  return lines.length > 2 ? lines.slice(2).join('\n') : ''
}

// Row indices kept within [0, count).
export const rowsWithin = (indexes, count) => indexes.filter((i) => Number.isInteger(i) && i >= 0 && i < count)

// The columns and rows of a selection rectangle, its columns clamped to the
// shown ones; null without a selection or when nothing of it is left.
export function selectionSpan(bounds, columns, count) {
  if (!bounds) return null
  const colStart = Math.max(0, bounds.colStart)
  const colEnd = Math.min(columns.length - 1, bounds.colEnd)
  if (colEnd < colStart) return null
  const rows = []
  for (let r = bounds.rowStart; r <= bounds.rowEnd; r++) rows.push(r)
  return { columns: exportColumns(columns.slice(colStart, colEnd + 1)), rows: rowsWithin(rows, count) }
}

const cellsOf = (columns, row) => columns.map((c) => String(row?.values?.[c.captureRef] ?? ''))

// A fixed-width text of loaded rows: each column as wide as its longest text
// (header included), cells padded and joined with " | ", a rule of "─"
// joined with "─┼─" under the header line.
export function fixedWidthText(columns, rows) {
  const head = columns.map((c) => String(c.header ?? ''))
  const body = rows.map((r) => cellsOf(columns, r))
  const width = head.map((h, i) => Math.max([...h].length, ...body.map((cells) => [...cells[i]].length)))
  const pad = (t, i) => t + ' '.repeat(width[i] - [...t].length)
  const line = (cells) => cells.map(pad).join(' | ')
  return [line(head), width.map((w) => '─'.repeat(w)).join('─┼─'), ...body.map(line)].join('\n')
}

export function csvField(text) {
  const t = String(text ?? '')
  return /[",\r\n]/.test(t) ? `"${t.replace(/"/g, '""')}"` : t
}

// A CSV of loaded rows: the header line, then one line per row.
export function csvText(columns, rows) {
  const line = (cells) => cells.map(csvField).join(',')
  return [line(columns.map((c) => c.header)), ...rows.map((r) => line(cellsOf(columns, r)))].join('\n')
}

// A chosen save path with the extension put on unless it is there.
export const withExtension = (path, ext) => (path.toLowerCase().endsWith(`.${ext}`) ? path : `${path}.${ext}`)
