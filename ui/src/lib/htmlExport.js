// Result lines as HTML for the copy and save entries of the viewers'
// context menu: decorated spans, one pre element, one HTML5 document.
import { isColour } from './colour.js'

export function escapeHtml(text) {
  return String(text ?? '').replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c])
}

// One line's text with its decorations as spans.
export function lineSpans(text, decorations = [], accepts = isColour) {
  const t = String(text ?? '')
  const decos = [...decorations]
    .map((d) => ({ ...d, start: Math.max(0, Math.min(t.length, d.start)), end: Math.max(0, Math.min(t.length, d.end)) }))
    .sort((a, b) => a.start - b.start)
  let out = ''
  let pos = 0
  for (const d of decos) {
    const s = Math.max(pos, d.start)
    if (s > pos) out += `<span>${escapeHtml(t.slice(pos, s))}</span>`
    if (d.end <= s) continue
    const style = []
    if (d.fgColor && accepts(d.fgColor)) style.push(`color: ${d.fgColor.trim()}`)
    if (d.bgColor && accepts(d.bgColor)) style.push(`background-color: ${d.bgColor.trim()}`)
    if (d.underline) style.push('text-decoration: underline')
    out += `<span style="${escapeHtml(style.join('; '))}">${escapeHtml(t.slice(s, d.end))}</span>`
    pos = d.end
  }
  if (pos < t.length) out += `<span>${escapeHtml(t.slice(pos))}</span>`
  return out
}

export function linesHtml(lines, accepts = isColour) {
  if (lines.length === 1) return `<pre style="font-family: monospace;">${lineSpans(lines[0].text, lines[0].decorations, accepts)}</pre>`
  const body = lines.map((l) => `<div>${lineSpans(l.text, l.decorations, accepts)}</div>`).join('\n')
  return `<pre style="font-family: monospace; white-space: pre-wrap;">${body}</pre>`
}

export function htmlDocument(title, content) {
  return `<!doctype html>\n<html><head><meta charset="utf-8"><title>${escapeHtml(title)}</title></head><body>${content}</body></html>`
}

// The selected part of loaded lines: from the start char on the first line
// to the end char on the last, with decorations cut to that part.
export function selectedParts(lines, range) {
  return lines.map((l, i) => {
    const n = range.start.line + i
    const a = n === range.start.line ? range.start.char : 0
    const b = n === range.end.line ? range.end.char : l.text.length
    const decorations = (l.decorations ?? [])
      .filter((d) => d.end > a && d.start < b)
      .map((d) => ({ ...d, start: Math.max(d.start, a) - a, end: Math.min(d.end, b) - a }))
    return { text: l.text.slice(a, b), decorations }
  })
}
