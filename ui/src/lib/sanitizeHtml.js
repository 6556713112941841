// The interface's one HTML sanitiser: pasted, imported and generated HTML
// pass through it before the page shows it, so no script can run from it.
import DOMPurify from 'dompurify'

export function sanitizeHtml(html, { wholeDocument = false } = {}) {
  return DOMPurify.sanitize(String(html ?? ''), { WHOLE_DOCUMENT: wholeDocument })
}
