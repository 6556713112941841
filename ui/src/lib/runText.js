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
  const secs = Math.floor((now - startedAt) / 1000)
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
