// Small text helpers shared by the screens: file names of paths, sizes,
// digit grouping.

// The part of a path after the last "/" or "\".
export function baseName(path) {
  const s = String(path ?? '')
  const i = Math.max(s.lastIndexOf('/'), s.lastIndexOf('\\'))
  return i >= 0 ? s.slice(i + 1) : s
}

// The file name of a log for tab labels: backslashes become "/", trailing
// slashes go, then the part after the last "/".
export function tabFileName(path) {
  const s = String(path ?? '').replace(/\\/g, '/').replace(/\/+$/, '')
  const i = s.lastIndexOf('/')
  return i >= 0 ? s.slice(i + 1) : s
}

// A count with its digits grouped by three with ",": every number shown
// with digit grouping goes through here, so that each web engine shows the
// same text whatever its own locale support. Non-finite values show "?".
export function grouped(n) {
  const v = Number(n ?? 0)
  if (!Number.isFinite(v)) return '?'
  const sign = v < 0 ? '-' : ''
  const [whole, fraction] = String(Math.abs(v)).split('.')
  if (/e/i.test(whole)) return sign + whole
  const digits = whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',')
  return sign + digits + (fraction ? `.${fraction}` : '')
}

// Sizes of the indexing overlay.
export function formatSize(bytes) {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return '?'
  if (bytes < 1024) return `${bytes} B`
  const units = ['KB', 'MB', 'GB', 'TB']
  let v = bytes / 1024
  let u = 0
  while (v >= 1024 && u < units.length - 1) {
    v /= 1024
    u++
  }
  const decimals = v >= 100 ? 0 : v >= 10 ? 1 : 2
  return `${v.toFixed(decimals)} ${units[u]}`
}

// Session name of the analysis screen header: the filter file's name
// without its extension, "unsaved" without a path.
export function sessionName(sessionPath) {
  const p = String(sessionPath ?? '').trim()
  if (!p) return 'unsaved'
  return baseName(p).trim().replace(/\.(tvfilter|tvsession)$/i, '')
}

export function withFilterExtension(path) {
  const lower = path.toLowerCase()
  return lower.endsWith('.tvfilter') || lower.endsWith('.tvsession') ? path : `${path}.tvfilter`
}

// Error text of a rejection: the message of an error object, else its string form.
export function errorText(e) {
  if (e instanceof Error) return e.message
  if (e && typeof e === 'object' && typeof e.message === 'string') return e.message
  return e === undefined || e === null ? '' : String(e)
}
