// Writing to the clipboard: through the page first (the browser's API,
// else a hidden text area and the copy command), else through the back
// end, which has a clipboard only while the program's window runs. A copy
// that no way took rejects, so that nobody reports it as done.
import * as fc from './fileCommands.js'

// The page's own copy of plain text; answers whether the browser took it.
export function copyThroughTextarea(text) {
  const ta = document.createElement('textarea')
  ta.readOnly = true
  ta.value = text
  ta.style.position = 'fixed'
  ta.style.opacity = '0'
  document.body.appendChild(ta)
  const focused = document.activeElement
  ta.select()
  let ok = false
  try {
    ok = document.execCommand('copy')
  } catch {
    ok = false
  }
  ta.remove()
  focused?.focus?.()
  return ok
}

async function pageCopyText(text) {
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text)
      return true
    }
  } catch {
    // not allowed here: try the copy command
  }
  return copyThroughTextarea(text)
}

async function pageCopyHtml(html, plainText) {
  try {
    if (navigator.clipboard?.write && typeof ClipboardItem === 'function') {
      await navigator.clipboard.write([
        new ClipboardItem({
          'text/html': new Blob([html], { type: 'text/html' }),
          'text/plain': new Blob([plainText], { type: 'text/plain' }),
        }),
      ])
      return true
    }
  } catch {
    // not allowed here: the back end may have a clipboard
  }
  return false
}

// `backEnd()` is the back end's own copy of the same content; when the
// page could not copy either, the back end's error text is the rejection.
async function copyWith(pageCopy, backEnd) {
  if (await pageCopy()) return
  await backEnd()
}

export const copyText = (text) => copyWith(() => pageCopyText(text), () => fc.writeClipboardText(text))

export const copyHtml = (html, plainText) =>
  copyWith(() => pageCopyHtml(html, plainText ?? ''), () => fc.writeClipboardHtml(html, plainText ?? ''))

// Selections of a file up to this many lines are read into the page and
// copied there; larger ones the back end copies from the file itself.
export const PAGE_COPY_MAX_LINES = 100000

// Copies the selection of a file: `sel` holds the ordered start and end
// {line, char}; `readText(start, end)` answers the lines [start, end)
// joined with "\n".
export async function copyFileSelection(fileId, sel, readText = fc.getFileRangeText) {
  const { start, end } = sel
  const backEnd = () => fc.copyLinesToClipboard(fileId, start.line, end.line, start.char, end.char)
  if (end.line - start.line + 1 > PAGE_COPY_MAX_LINES) return backEnd()
  const text = selectionText(await readText(fileId, start.line, end.line + 1), sel)
  return copyWith(() => pageCopyText(text), backEnd)
}

// The selected part of the lines [start.line, end.line] given as one text.
export function selectionText(text, { start, end }) {
  const lines = String(text ?? '').split('\n')
  const last = end.line - start.line
  return lines
    .slice(0, last + 1)
    .map((l, i) => l.slice(i === 0 ? start.char : 0, i === last ? end.char : l.length))
    .join('\n')
}
