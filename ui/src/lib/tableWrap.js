// Wrap mode of the table viewer: the last column's text cut into lines that
// fit its width, the row heights that follow, and the vertical layout of
// rows whose loaded part has its own heights (the rest keep the row height).

export const WRAP_MIN_LAST_WIDTH = 220

export const wrapLineHeight = (fontSizePx) => Math.max(12, fontSizePx + 1)

// The widths with the last column taking the rest of the view (at least 220).
export function wrapWidths(widths, viewWidth) {
  if (!widths.length) return []
  const others = widths.slice(0, -1)
  const used = others.reduce((a, b) => a + b, 0)
  return [...others, Math.max(WRAP_MIN_LAST_WIDTH, viewWidth - used)]
}

// The longest prefix of `chars` whose measured width fits `room`, found by
// halving; at least one character.
function fittingLength(chars, room, measure) {
  let lo = 1
  let hi = chars.length
  while (lo < hi) {
    const mid = Math.ceil((lo + hi) / 2)
    if (measure(chars.slice(0, mid).join('')) <= room) lo = mid
    else hi = mid - 1
  }
  return lo
}

const trimEndSpaces = (chars) => {
  let n = chars.length
  while (n > 0 && chars[n - 1] === ' ') n--
  return chars.slice(0, n)
}
const trimStartSpaces = (chars) => {
  let n = 0
  while (n < chars.length && chars[n] === ' ') n++
  return chars.slice(n)
}

// One paragraph (no line breaks) cut into lines. A cut moves back to just
// after the prefix's last space when that space lies at 60 % of the prefix
// or later; lines lose trailing spaces, the rest its leading ones.
function wrapParagraph(text, room, measure) {
  if (text === '') return ['']
  const lines = []
  let rest = Array.from(text)
  while (rest.length) {
    if (measure(rest.join('')) <= room) {
      lines.push(trimEndSpaces(rest).join(''))
      break
    }
    let n = fittingLength(rest, room, measure)
    const space = rest.slice(0, n).lastIndexOf(' ')
    if (space >= 0 && space >= 0.6 * n) n = space + 1
    lines.push(trimEndSpaces(rest.slice(0, n)).join(''))
    rest = trimStartSpaces(rest.slice(n))
  }
  return lines.length ? lines : ['']
}

// A cell text wrapped to `room` pixels: split at line breaks ("\r\n" or
// "\n"), each paragraph cut to fit; an empty paragraph is an empty line.
export function wrapText(text, room, measure) {
  return String(text ?? '').split(/\r?\n/).flatMap((p) => wrapParagraph(p, room, measure))
}

export const wrappedRowHeight = (lineCount, rowHeight, lineHeight) => Math.max(rowHeight, lineCount * lineHeight + 8)

// The vertical layout of `total` rows: the loaded rows from `start` have the
// heights `heights`, every other row `rowHeight`. Tops are prefix sums of
// the loaded part; the row at an offset is found by binary search there.
export function rowLayout(total, rowHeight, start = 0, heights = []) {
  const n = Math.max(0, Math.min(heights.length, total - start))
  const tops = new Float64Array(n + 1)
  for (let i = 0; i < n; i++) tops[i + 1] = tops[i] + heights[i]
  const base = start * rowHeight
  const stop = start + n
  const top = (i) => {
    if (i <= start) return i * rowHeight
    if (i <= stop) return base + tops[i - start]
    return base + tops[n] + (i - stop) * rowHeight
  }
  const height = (i) => (i >= start && i < stop ? heights[i - start] : rowHeight)
  const totalHeight = top(total)
  // The row whose band holds offset y (clamped to the table's rows).
  const rowAt = (y) => {
    if (total <= 0) return 0
    let r
    if (y < base) r = Math.floor(y / rowHeight)
    else if (y < base + tops[n]) {
      let lo = 0
      let hi = n - 1
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1
        if (tops[mid] <= y - base) lo = mid
        else hi = mid - 1
      }
      r = start + lo
    } else r = stop + Math.floor((y - base - tops[n]) / rowHeight)
    return Math.min(total - 1, Math.max(0, r))
  }
  return { top, height, rowAt, totalHeight }
}

// Rows in view in wrap mode: the rows at the scroll top and at the bottom of
// the visible height, plus three.
export function wrappedVisibleRange(layout, scrollTop, visibleHeight, total) {
  if (total <= 0) return { first: 0, end: 0 }
  const first = layout.rowAt(scrollTop)
  const last = layout.rowAt(scrollTop + Math.max(1, visibleHeight))
  return { first, end: Math.min(total, last + 3) }
}
