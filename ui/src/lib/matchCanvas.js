// Painting of the designers' canvases: the example with the first match and
// its capture boxes and labels, the substituted output, and the scroll bar.
import { captureColour, byteToChar, matchRows } from './regexDesign.js'

const BG = '#1a1a2e'

function message(ctx, text, colour) {
  ctx.fillStyle = colour
  ctx.font = '13px sans-serif'
  ctx.fillText(text, 12, 24)
}

function wrapWidth(ctx, width) {
  ctx.font = '14px monospace'
  const cw = ctx.measureText('M').width || 8
  return { cw, chars: Math.max(1, Math.floor((width - 8 - 24) / cw)) }
}

function triangle(ctx, x, y, down, colour) {
  ctx.fillStyle = colour
  ctx.beginPath()
  ctx.moveTo(x - 5, down ? y - 5 : y + 5)
  ctx.lineTo(x + 5, down ? y - 5 : y + 5)
  ctx.lineTo(x, y)
  ctx.closePath()
  ctx.fill()
}

// Answers the content height. `o`: { text, pattern, result, showStart, emptyHint, noContent }.
export function paintMatch(ctx, width, height, scroll, o) {
  ctx.fillStyle = BG
  ctx.fillRect(0, 0, width, height)
  const r = o.result
  if (!r.matched || !r.captures?.length) {
    if (o.emptyHint && !o.text && !o.pattern) message(ctx, 'Enter example text and a regex pattern', '#666')
    else if (o.pattern && !r.error) message(ctx, 'No match', '#888')
    return height
  }
  if (!o.text) {
    message(ctx, 'No content', '#666')
    return height
  }
  const at = byteToChar(o.text)
  const caps = r.captures.map((c) => ({ ...c, start: at(c.start), end: at(c.end) }))
  const whole = caps.find((c) => c.group === 0) ?? { start: 0, end: 0 }
  const { cw, chars } = wrapWidth(ctx, width)
  const { rows, height: content } = matchRows(o.text, chars, caps)
  const x0 = 12
  for (const row of rows) {
    const top = row.top - scroll
    if (top + row.height < 0 || top > height) continue
    const span = (c) => [Math.max(c.start, row.start), Math.min(c.end, row.end)]
    const [ws, we] = span(whole)
    if (we > ws) {
      ctx.fillStyle = 'rgba(255,255,255,0.08)'
      ctx.fillRect(x0 + (ws - row.start) * cw, top, (we - ws) * cw, 20)
    }
    for (const c of caps) {
      if (c.group === 0) continue
      const [a, b] = span(c)
      if (b <= a) continue
      const colour = captureColour(c.group)
      ctx.fillStyle = `${colour}30`
      ctx.fillRect(x0 + (a - row.start) * cw, top + 1, (b - a) * cw, 18)
      ctx.strokeStyle = colour
      ctx.lineWidth = 2
      ctx.strokeRect(x0 + (a - row.start) * cw, top + 1, (b - a) * cw, 18)
    }
    ctx.font = '14px monospace'
    ctx.fillStyle = '#e0e0e0'
    ctx.fillText(row.text, x0, top + 0.72 * 20)
    if (whole.end > row.start && whole.end <= row.end) {
      const x = x0 + (whole.end - row.start) * cw
      triangle(ctx, x, top, true, '#E74C3C')
      triangle(ctx, x, top + 20, false, '#E74C3C')
    }
    if (o.showStart && whole.start > row.start && whole.start < row.end) {
      const x = x0 + (whole.start - row.start) * cw
      triangle(ctx, x, top, true, '#2ECC71')
      triangle(ctx, x, top + 20, false, '#2ECC71')
    }
    if (row.labelled) {
      ctx.font = '11px sans-serif'
      ctx.textAlign = 'center'
      for (const c of caps) {
        if (c.group === 0) continue
        const [a, b] = span(c)
        if (b <= a) continue
        ctx.fillStyle = captureColour(c.group)
        ctx.fillText(`$${c.group}${c.name ? ` (${c.name})` : ''}`, x0 + ((a + b) / 2 - row.start) * cw, top + 32)
      }
      ctx.textAlign = 'left'
    }
  }
  return content
}

// `o`: { result, replacement }.
export function paintReplaced(ctx, width, height, scroll, o) {
  ctx.fillStyle = BG
  ctx.fillRect(0, 0, width, height)
  const r = o.result
  if (!r.replacedText || !r.matched) {
    if (r.matched && !o.replacement) message(ctx, 'No replacement defined', '#888')
    else if (!r.error) message(ctx, 'No match', '#888')
    return height
  }
  const { chars } = wrapWidth(ctx, width)
  const { rows, height: content } = matchRows(r.replacedText, chars, [], { lineFeeds: false })
  ctx.fillStyle = '#c8ffc8'
  for (const row of rows) {
    const top = row.top - scroll
    if (top + 20 >= 0 && top <= height) ctx.fillText(row.text, 12, top + 0.72 * 20)
  }
  return content
}

// The scroll bar geometry, or null when everything fits.
export function scrollThumb(height, content, scroll) {
  if (content <= height) return null
  const size = Math.max(20, (height * height) / content)
  const top = (scroll / (content - height)) * (height - size)
  return { top, size }
}

export function paintScrollBar(ctx, width, height, content, scroll) {
  const t = scrollThumb(height, content, scroll)
  if (!t) return
  ctx.fillStyle = 'rgba(74,111,165,0.15)'
  ctx.fillRect(width - 8, 0, 8, height)
  ctx.fillStyle = 'rgba(74,111,165,0.5)'
  ctx.beginPath()
  if (ctx.roundRect) ctx.roundRect(width - 7, t.top, 6, t.size, 3)
  else ctx.rect(width - 7, t.top, 6, t.size)
  ctx.fill()
}
