// The completion text of a run.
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
