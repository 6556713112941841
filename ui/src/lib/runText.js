// The texts of a run: its completion notification, the line of the run
// dialog and the status bar's summary of the last run.
export function runCompletionText(s) {
  const secs = Math.max(0, Math.round((s?.elapsedMs ?? 0) / 1000))
  let t = `${s?.totalResults ?? 0} results, ${s?.regexOps ?? 0} regex ops, ${s?.actionOps ?? 0} actions, ${secs}s elapsed`
  const g = s?.reportsGenerated ?? 0
  const f = s?.reportsFailed ?? 0
  if (g + f > 0) {
    if (f === 0) t += `, ${g} report${g === 1 ? '' : 's'}`
    else if (g === 0) t += `, ${f} report ${f === 1 ? 'failure' : 'failures'}`
    else t += `, ${g} report${g === 1 ? '' : 's'}, ${f} failed`
  }
  return t
}

// The run dialog's line: the status, and while running the whole seconds
// since the start and the spinner's character.
export function runDialogText({ running, startedAt, status, now, spin }) {
  if (!running || !startedAt) return status
  const secs = Math.max(0, Math.floor((now - startedAt) / 1000))
  return `${status} (${secs}s) ${'|/-\\'[spin]}`
}

// The status bar's summary of the last run's statistics.
export function runStatsText(s) {
  let t = `${s.totalResults} results | ${s.regexOps} regex ops | ${s.actionOps} actions | ${s.elapsedMs}ms`
  const g = s.reportsGenerated ?? 0
  const f = s.reportsFailed ?? 0
  if (g + f > 0) t += ` | ${g} report${g === 1 ? '' : 's'}${f > 0 ? ` (${f} failed)` : ''}`
  if (s.cancelled) t += ' | CANCELLED'
  return t
}

// The statistics the status bar shows. A cancelled run answers the rows it
// counted before the cancel, which can be fewer than the partial results it
// kept; then the rows kept in the tree under the run's start node (their
// `resultCount`s) are shown instead, so that the bar and the views agree.
export function shownRunStats(stats, tree, startId) {
  if (!stats?.cancelled || !Array.isArray(tree)) return stats
  const children = new Map()
  for (const n of tree) {
    const p = n.parentId ?? (n.id === 'root' ? null : 'root')
    if (p !== null) children.set(p, [...(children.get(p) ?? []), n])
  }
  let kept = 0
  const walk = (id) => {
    for (const c of children.get(id) ?? []) {
      kept += Number(c.resultCount) || 0
      walk(c.id)
    }
  }
  const start = tree.find((n) => n.id === startId)
  if (start && start.id !== 'root') kept += Number(start.resultCount) || 0
  walk(startId)
  return kept > (stats.totalResults ?? 0) ? { ...stats, totalResults: kept } : stats
}
