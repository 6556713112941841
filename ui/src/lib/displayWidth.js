// Column widths of the monospace viewers: zero-width marks 0, East Asian
// wide characters and emoji 2, the rest 1; the gutter and soft wrap.

const zero = [[0x300, 0x36f], [0x483, 0x489], [0x591, 0x5bd], [0x610, 0x61a], [0x64b, 0x65f],
  [0x1ab0, 0x1aff], [0x1dc0, 0x1dff], [0x20d0, 0x20ff], [0xfe20, 0xfe2f]]
const wide = [[0x1100, 0x115f], [0x2e80, 0x303e], [0x3041, 0x33ff], [0x3400, 0x4dbf], [0x4e00, 0x9fff],
  [0xa000, 0xa4cf], [0xac00, 0xd7a3], [0xf900, 0xfaff], [0xfe10, 0xfe19], [0xfe30, 0xfe6f],
  [0xff00, 0xff60], [0xffe0, 0xffe6], [0x1f300, 0x1f64f], [0x1f900, 0x1f9ff], [0x20000, 0x3fffd]]

function inRanges(cp, ranges) {
  for (const [a, b] of ranges) if (cp >= a && cp <= b) return true
  return false
}

export function codePointWidth(cp) {
  if (cp < 0x300) return 1
  if (cp === 0x200b || cp === 0x200c || cp === 0x200d || cp === 0xfeff || inRanges(cp, zero)) return 0
  return inRanges(cp, wide) ? 2 : 1
}

// Display width of a whole text.
export function textWidth(text) {
  let w = 0
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i)
    if (c < 0x300) {
      w++
      continue
    }
    const cp = text.codePointAt(i)
    if (cp > 0xffff) i++
    w += codePointWidth(cp)
  }
  return w
}

// Column at which the character index `index` starts.
export function columnOf(text, index) {
  return textWidth(text.slice(0, index))
}

// First index whose cumulative width passes `column` (the length if none).
export function indexOfColumn(text, column) {
  let w = 0
  for (let i = 0; i < text.length; i++) {
    const cp = text.codePointAt(i)
    const cw = codePointWidth(cp)
    if (w + cw > column) return i
    w += cw
    if (cp > 0xffff) i++
  }
  return text.length
}

// Digit cells of the line-number gutter.
export function gutterDigits(totalLines) {
  return Math.max(4, String(Math.max(0, Math.floor(totalLines))).length) + 1
}

export function gutterWidth(totalLines, charWidth, showLineNumbers = true) {
  return showLineNumbers ? gutterDigits(totalLines) * charWidth + 8 + 12 : 0
}

const breakChars = new Set([' ', '\t', ')', ']', '.', '-', ',', '、', '。', '，', '．', '！', '？', '：', '；', '）', '］', '｝', '」', '』'])

const segmenter = typeof Intl !== 'undefined' && Intl.Segmenter ? new Intl.Segmenter(undefined, { granularity: 'grapheme' }) : null

function graphemes(text) {
  if (segmenter) return Array.from(segmenter.segment(text), (s) => s.segment)
  return Array.from(text)
}

// Soft wrap of one line into sub-lines of at most `width` columns.
export function wrapLine(text, lineNumber, width) {
  if (text.length === 0 || (text.length <= width && textWidth(text) <= width)) {
    return [{ lineNumber, subLineIndex: 0, startIdx: 0, endIdx: text.length, text }]
  }
  const gs = graphemes(text)
  const starts = new Array(gs.length + 1)
  starts[0] = 0
  for (let i = 0; i < gs.length; i++) starts[i + 1] = starts[i] + gs[i].length
  const out = []
  let g = 0
  while (g < gs.length) {
    if (out.length >= 100000) {
      out.push({ lineNumber, subLineIndex: out.length, startIdx: starts[g], endIdx: text.length, text: text.slice(starts[g]) })
      break
    }
    const first = g
    let w = 0
    while (g < gs.length) {
      const cw = codePointWidth(gs[g].codePointAt(0))
      if (g > first && w + cw > width) break
      w += cw
      g++
    }
    if (g < gs.length) {
      const mid = first + Math.floor((g - first) / 2)
      for (let k = g - 1; k > first && k >= mid; k--) {
        if (gs[k].length === 1 && breakChars.has(gs[k])) {
          g = k + 1
          break
        }
      }
    }
    out.push({ lineNumber, subLineIndex: out.length, startIdx: starts[first], endIdx: starts[g], text: text.slice(starts[first], starts[g]) })
  }
  return out
}
