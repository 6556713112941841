// Which workspace row already shows a recent item: a file row of the same
// log (paths compared trimmed, with "\" as "/" and without a trailing "/")
// whose filter file is the item's, or any filter file when the item has
// none. Opening the item then switches to that row instead of opening
// the log a second time.
const norm = (p) => String(p ?? '').trim().replace(/\\/g, '/').replace(/\/+$/, '')

export function rowShowingRecent(rows, item) {
  if (item?.kind !== 'logSession') return null
  const log = norm(item.logPath)
  if (!log) return null
  const filter = norm(item.sessionPath)
  return (
    rows.find((r) => {
      if (r.sourceType !== 'file' || r.status !== 'ready') return false
      if (norm(r.metadata?.filePath ?? r.sourcePath) !== log && norm(r.sourcePath) !== log) return false
      return !filter || norm(r.sessionPath) === filter
    }) ?? null
  )
}
