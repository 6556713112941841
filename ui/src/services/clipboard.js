// Writing to the clipboard: through the back end first, else through the
// page (a hidden text area and the copy command, or the browser's API).
import * as fc from './fileCommands.js'

// The page's own copy of plain text; answers whether the browser took it.
export function copyThroughTextarea(text) {
  const ta = document.createElement('textarea')
  ta.readOnly = true
  ta.value = text
  document.body.appendChild(ta)
  ta.select()
  const ok = document.execCommand('copy')
  ta.remove()
  return ok
}

export async function copyText(text) {
  try {
    await fc.writeClipboardText(text)
  } catch {
    if (!copyThroughTextarea(text)) throw new Error('Clipboard write blocked')
  }
}

// HTML with its plain-text form; the page's fallback carries the plain text only.
export async function copyHtml(html, plainText) {
  try {
    await fc.writeClipboardHtml(html, plainText)
  } catch {
    try {
      await navigator.clipboard.writeText(plainText || html)
    } catch {
      throw new Error('Clipboard HTML write blocked')
    }
  }
}
