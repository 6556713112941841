// A filter file belongs to one open session: which workspace row holds a
// file, and the text that refuses binding a second session to it. The back
// end refuses the same; these rules let the page refuse before it asks or
// writes anything, naming the row by its log.
import { tabFileName } from './format.js'

// One spelling per path: "\" as "/", repeated "/" and "." steps dropped,
// ".." steps taken back (none above the root).
export function samePathKey(path) {
  const parts = []
  for (const p of String(path ?? '').trim().replace(/\\/g, '/').split('/')) {
    if (p === '.' || (p === '' && parts.length)) continue
    if (p !== '..') {
      parts.push(p)
      continue
    }
    const last = parts[parts.length - 1]
    if (last !== undefined && last !== '' && last !== '..') parts.pop()
    else if (last !== '') parts.push(p)
  }
  return parts.join('/') || '/'
}

// The row's name as its tab shows it.
export const rowName = (r) => (r.sourceType === 'command' ? `[cmd] ${r.sourcePath}` : tabFileName(r.metadata?.filePath ?? r.sourcePath))

// The row other than `self` whose session holds the filter file at `path`:
// a row whose load of that file failed holds nothing.
export function filterHolder(rows, path, self = null) {
  if (!String(path ?? '').trim()) return null
  const key = samePathKey(path)
  return rows.find((r) => r !== self && r.sessionPath && r.status !== 'sessionLoadError' && samePathKey(r.sessionPath) === key) ?? null
}

export const filterTakenText = (path, holder) =>
  `${path} is already the filter file of the session of ${rowName(holder)}. A filter file belongs to one open session: choose another file.`
