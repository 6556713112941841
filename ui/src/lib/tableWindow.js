// The pure rules of the table viewer and its host: range columns and the
// displayed columns, result rows turned into table rows (also sub-rows),
// the window of loaded rows, the visible range, sort clicks, filter
// choices and column widths.
import { captureValue } from './captureValue.js'

export const MIN_WIDTH = 52
export const MAX_WIDTH = 4000
export const HEADER_HEIGHT = 30
export const WINDOW_MARGIN = 360
export const WINDOW_SPARE = 120

export const isRangeRef = (ref) => String(ref ?? '').trim().startsWith('[') && String(ref).includes(' .. ')

// An item as prefix, one run of digits and suffix. `lead` is a prefix known
// to come before the number (so "2.s1.1" reads as "2.s", 1, ".1").
function parseItem(item, lead = '') {
  const rest = lead && item.startsWith(lead) ? item.slice(lead.length) : null
  const m = rest != null ? /^(\d+)(.*)$/.exec(rest) : null
  if (m) return { prefix: lead, n: Number(m[1]), suffix: m[2] }
  const p = /^(\D*)(\d+)(.*)$/.exec(item)
  return p ? { prefix: p[1], n: Number(p[2]), suffix: p[3] } : { prefix: item, n: null, suffix: '' }
}
const items = (text) => text.split(';').map((s) => s.trim()).filter((s) => s !== '')

// The text both ends of a range share before their numbers.
function sharedLead(a, b) {
  let i = 0
  while (i < a.length && i < b.length && a[i] === b[i]) i++
  return a.slice(0, i).replace(/\d+$/, '')
}

// A range reference "[p1.1;p1.2 .. p32.1;p32.2]": its start N, stated
// maximum and one prefix/suffix per item of the left side. The number is
// the digit run where the first items of both ends differ, so prefixes
// that hold digits themselves ("2.s") are read whole.
export function parseRange(ref) {
  const t = String(ref ?? '').trim()
  if (!isRangeRef(t)) return null
  const inner = t.replace(/^\[/, '').replace(/\]$/, '')
  const cut = inner.indexOf(' .. ')
  const leftText = items(inner.slice(0, cut))
  const rightText = items(inner.slice(cut + 4))
  if (!leftText.length) return null
  const lead = rightText.length ? sharedLead(leftText[0], rightText[0]) : ''
  const left = leftText.map((x) => parseItem(x, lead))
  const right = rightText.map((x) => parseItem(x, lead))
  const startN = left[0].n ?? 1
  const maxN = right[0]?.n ?? left[0].n ?? startN
  return { startN, maxN, parts: left.map((p) => ({ prefix: p.prefix, suffix: p.suffix })) }
}

// Header items of a bracketed header ("[Field Name;Field Value]").
export function headerItems(header) {
  const t = String(header ?? '').trim()
  if (!(t.startsWith('[') && t.endsWith(']'))) return []
  let inner = t.slice(1, -1)
  const cut = inner.indexOf(' .. ')
  if (cut >= 0) inner = inner.slice(0, cut)
  return items(inner)
}

// The columns shown for a table config. `maxFound(column)` gives the highest
// N with data of a range column (0 or less: the stated maximum).
export function displayedColumns(config, maxFound = () => 0) {
  const cols = config?.columns ?? []
  const sub = !!config?.subRowMode && cols.some((c) => isRangeRef(c.captureRef))
  const out = []
  let subRange = null
  for (const c of cols) {
    const range = parseRange(c.captureRef)
    if (!range) {
      out.push({ header: c.header, captureRef: c.captureRef, sortType: c.sortType ?? 'string' })
      continue
    }
    const hs = headerItems(c.header)
    if (sub && !subRange) {
      subRange = { range, at: out.length }
      range.parts.forEach((_, i) => out.push({ header: hs[i] ?? `Field ${i + 1}`, captureRef: `__subrow_${i}`, sortType: 'string' }))
      continue
    }
    const found = maxFound(c)
    const top = found > 0 ? found : range.maxN
    for (let n = range.startN; n <= top; n++) {
      range.parts.forEach((p, i) => {
        const ref = `${p.prefix}${n}${p.suffix}`
        out.push({ header: hs[i] ?? ref, captureRef: ref, sortType: 'string' })
      })
    }
  }
  return { columns: out, subRange: subRange?.range ?? null }
}

function cellStyle(result, ref) {
  const s = result?.captureStyles?.[String(ref).replace(/^\$/, '')]
  if (!s) return null
  return { color: s.fgColor ?? null, backgroundColor: s.bgColor ?? null }
}

// One table row of a result.
export function tableRow(result, columns) {
  const values = {}
  const cellStyles = {}
  for (const c of columns) {
    values[c.captureRef] = captureValue(result, c.captureRef)
    const s = cellStyle(result, c.captureRef)
    if (s) cellStyles[c.captureRef] = s
  }
  return { sourceLine: result?.lineNumber ?? null, values, cellStyles }
}

// The sub-rows of one result (`group` its position): one per N with item
// values, only the first carrying the other columns.
export function subRows(result, columns, range, group) {
  const itemRef = (n, i) => `${range.parts[i].prefix}${n}${range.parts[i].suffix}`
  const itemValues = (n) => range.parts.map((_, i) => captureValue(result, itemRef(n, i)))
  let top = 0
  for (let n = 1; n <= range.maxN; n++) if (itemValues(n).some((v) => v !== '')) top = n
  const others = columns.filter((c) => !c.captureRef.startsWith('__subrow_'))
  const first = tableRow(result, others)
  const rows = []
  const push = (vals) => {
    const row = rows.length === 0
      ? { ...first, values: { ...first.values } }
      : { sourceLine: first.sourceLine, values: {}, cellStyles: {} }
    vals.forEach((v, i) => (row.values[`__subrow_${i}`] = v))
    row.groupIndex = group
    row.isSubRow = rows.length > 0
    rows.push(row)
  }
  if (top === 0) push(range.parts.map(() => ''))
  for (let n = 1; n <= top; n++) {
    const vals = itemValues(n)
    if (n > 1 && vals.every((v) => v === '')) continue
    push(vals)
  }
  return rows
}

// The window of rows to load for a request of [first, end), or null when
// the current window [start, stop) already covers it with rows to spare.
export function nextWindow(first, end, total, start, stop) {
  const f = Math.max(0, Math.min(first, total))
  const e = Math.max(f, Math.min(end, total))
  const spareBefore = f - start
  const spareAfter = stop - e
  if (start < stop && f >= start && e <= stop && (spareBefore > WINDOW_SPARE || start === 0) && (spareAfter > WINDOW_SPARE || stop === total)) return null
  const ns = Math.max(0, f - WINDOW_MARGIN)
  const ne = Math.min(total, e + WINDOW_MARGIN)
  if (ns === start && ne === stop) return null
  return { start: ns, end: ne }
}

// The part of the rows in view [first, end) that the loaded window
// [start, stop) lacks, as one range to fetch, or null when it holds them
// all. A view that overlaps one end of the window asks only for the rest.
export function missingRows(first, end, start, stop) {
  if (end <= first) return null
  if (start < stop && first >= start && end <= stop) return null
  if (start < stop && first >= start && first < stop) return { start: stop, end }
  if (start < stop && end > start && end <= stop) return { start: first, end: start }
  return { start: first, end }
}

// The rows to fetch around the view so that a scroll of a few rows needs no
// round trip: the pieces of the wanted window (see `nextWindow`) that the
// loaded one lacks, the one below the view first. None while the window
// has rows to spare.
export function marginPieces(first, end, total, start, stop) {
  const want = nextWindow(first, end, total, start, stop)
  if (!want || start >= stop) return []
  const out = []
  if (want.end > stop) out.push({ start: Math.max(want.start, stop), end: want.end })
  if (want.start < start) out.push({ start: want.start, end: Math.min(want.end, start) })
  return out.filter((p) => p.end > p.start)
}

// The loaded window after `rows` arrived for positions from `at`: joined to
// the window [start, start + loaded.length) when they touch or overlap it,
// else in its place; then cut to at most `keep` rows on each side of the
// view [first, end). Answers { start, rows }.
export function mergeRows(start, loaded, at, rows, first, end, keep = 2 * WINDOW_MARGIN) {
  const stop = start + loaded.length
  let s = at
  let out = rows
  if (loaded.length && at <= stop && at + rows.length >= start) {
    s = Math.min(start, at)
    out = [...loaded.slice(0, Math.max(0, at - start)), ...rows, ...loaded.slice(Math.max(0, at + rows.length - start))]
  }
  const lo = Math.max(s, first - keep)
  const hi = Math.min(s + out.length, end + keep)
  if (lo > s || hi < s + out.length) out = out.slice(lo - s, Math.max(lo - s, hi - s))
  return { start: lo > s ? lo : s, rows: out }
}

// Rows in view (no wrap): [first, end) at a scroll top.
export function visibleRange(scrollTop, viewHeight, rowHeight, total) {
  const first = Math.floor(scrollTop / rowHeight)
  const end = Math.min(total, first + Math.max(1, Math.ceil((viewHeight - HEADER_HEIGHT) / rowHeight) + 2))
  return { first, end }
}

// The view state after a click on the sort glyph of `header`.
export function sortAfterClick(vs, header) {
  if (vs.sortColumn === header && !vs.sortDescending) return { ...vs, sortColumn: header, sortDescending: true }
  return { ...vs, sortColumn: header, sortDescending: false }
}

// The view state after "Apply" in the filter dialog, or an error text.
// `mode` is "pattern" or "values"; `all` the distinct values offered.
export function applyColumnFilter(vs, header, { mode, pattern, selected, all }) {
  const columnFilters = { ...(vs.columnFilters ?? {}) }
  const columnPatternFilters = { ...(vs.columnPatternFilters ?? {}) }
  if (mode === 'pattern') {
    const p = String(pattern ?? '').trim()
    if (!p) return { error: 'Enter a regular expression to filter this column.' }
    delete columnFilters[header]
    columnPatternFilters[header] = { expression: p }
  } else {
    delete columnPatternFilters[header]
    const chosen = [...new Set(selected ?? [])]
    if (chosen.length === 0) columnFilters[header] = []
    else if (all.every((v) => chosen.includes(v))) delete columnFilters[header]
    else columnFilters[header] = chosen.sort()
  }
  return { viewState: { ...vs, columnFilters, columnPatternFilters } }
}

export function clearColumnFilter(vs, header) {
  const columnFilters = { ...(vs.columnFilters ?? {}) }
  const columnPatternFilters = { ...(vs.columnPatternFilters ?? {}) }
  delete columnFilters[header]
  delete columnPatternFilters[header]
  return { ...vs, columnFilters, columnPatternFilters }
}

export const filteredColumns = (vs) => [...new Set([...Object.keys(vs?.columnFilters ?? {}), ...Object.keys(vs?.columnPatternFilters ?? {})])]

export const clampWidth = (w) => Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, w))

// Given widths stretched to fill a wider view.
export function stretchWidths(widths, viewWidth) {
  const total = widths.reduce((a, b) => a + b, 0)
  if (viewWidth <= 40 || total <= 0 || total >= viewWidth) return [...widths]
  return widths.map((w) => Math.floor((w * viewWidth) / total))
}

// Which header glyph lies under x in a column [left, right): "sort",
// "filter" or null (also for columns too narrow for glyphs).
export function headerHit(x, left, right) {
  if (right - left < MIN_WIDTH) return null
  if (x >= right - 44 && x < right - 24) return 'sort'
  if (x >= right - 22 && x < right - 2) return 'filter'
  return null
}

// The text of a selection rectangle: cells by tab, rows by newline; rows
// outside the loaded window give empty cells.
export function selectionText(bounds, columns, rowAt) {
  const lines = []
  for (let r = bounds.rowStart; r <= bounds.rowEnd; r++) {
    const row = rowAt(r)
    const cells = []
    for (let c = bounds.colStart; c <= bounds.colEnd; c++) cells.push(row?.values?.[columns[c]?.captureRef] ?? '')
    lines.push(cells.join('\t'))
  }
  return lines.join('\n')
}

// How far to scroll per step while a drag selection is held past the edge
// of the rows' area: nothing inside it, and faster the further the pointer
// is outside. `x` and `y` are relative to the view's top left corner.
export const DRAG_SCROLL_MAX_X = 240
export function dragScrollStep(x, y, viewWidth, viewHeight, rowHeight) {
  const past = (v, lo, hi) => (v < lo ? v - lo : v > hi ? v - hi : 0)
  const speed = (o, max) => (o === 0 ? 0 : Math.sign(o) * Math.min(max, Math.ceil(Math.abs(o) / 2) + 2))
  return {
    dy: speed(past(y, HEADER_HEIGHT, viewHeight), 10 * rowHeight),
    dx: speed(past(x, 0, viewWidth), DRAG_SCROLL_MAX_X),
  }
}

// A scrolling box cannot be made as high as a table of millions of rows
// (browsers cap element heights near 33 million pixels), so beyond this
// height the spacer stays at it and native offsets are scaled.
export const MAX_SPACER_HEIGHT = 8_000_000

// The spacer height of a box showing `contentHeight` pixels in a view of
// `viewHeight`, and the ratio of table offsets to native offsets (1 while
// the content fits).
export function scrollScale(contentHeight, viewHeight, cap = MAX_SPACER_HEIGHT) {
  if (contentHeight <= cap) return { spacer: contentHeight, ratio: 1 }
  const maxTable = Math.max(0, contentHeight - viewHeight)
  const maxNative = Math.max(1, cap - viewHeight)
  return { spacer: cap, ratio: maxTable / maxNative }
}
