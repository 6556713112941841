// Texts of Run All: the summary over the rows' run states and, per row, its
// status, elapsed time and stats.

const sum = (list, f) => list.reduce((a, x) => a + (Number(f(x)) || 0), 0)
const reportsWord = (n) => `${n} report${n === 1 ? '' : 's'}`
const generated = (x) => x.stats?.reportsGenerated ?? 0
export const failedReports = (x) => (x.stats?.reportsFailed ?? 0) + (x.chartPassReportsFailed ?? 0)

export function runSummary(runs) {
  const done = runs.filter((x) => x.state === 'completed')
  const failed = runs.filter((x) => x.state === 'failed').length
  let s = `${done.length}/${runs.length} succeeded, ${failed} failed | ${sum(done, (x) => x.stats?.totalResults)} results | `
    + `${sum(done, (x) => x.stats?.regexOps)} regex ops | ${sum(done, (x) => x.stats?.actionOps)} actions | `
    + `${Math.round(sum(done, (x) => x.stats?.elapsedMs) / 1000)}s elapsed`
  const gen = sum(done, generated)
  const bad = sum(done, failedReports)
  if (gen || bad) s += ` | ${reportsWord(gen)}${bad ? ` ⚠ (${bad} failed)` : ''}`
  return s
}

export function runStatusText(x) {
  if (x.state === 'pending') return 'Pending'
  if (x.state === 'completed') return 'Completed'
  if (x.state === 'failed') return 'Failed'
  if (x.phase !== 'reports') return 'Running'
  const p = x.reportProgress ?? {}
  return `Reports (${p.done ?? 0}/${p.total ? p.total : '?'})${p.currentName ? `· ${p.currentName}` : ''}`
}

export function runElapsedText(x, now) {
  if (!x.startedAt) return '-'
  return `${Math.floor(((x.finishedAt ?? now) - x.startedAt) / 1000)}s`
}

export function runStatsText(x) {
  if (x.state === 'failed') return x.error
  if (x.state !== 'completed') return '-'
  const st = x.stats ?? {}
  let s = `${st.totalResults ?? 0} results, ${st.regexOps ?? 0} regex ops, ${st.actionOps ?? 0} actions`
  const gen = generated(x)
  const bad = failedReports(x)
  if (gen || bad) s += `, ${reportsWord(gen)}${bad ? ` (${bad} failed)` : ''}`
  return `${s}, ${Math.round((st.elapsedMs ?? 0) / 1000)}s`
}
