// The debug switch: with SABLEMOOR_DEBUG=1 a run and its report pass write
// their debug records on standard error, one line each; without it, none.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startSablemoor, until } from './harness.mjs'

// A run from the root over a two-line log with one search and one report.
async function runWithReport(app) {
  const path = join(app.home, 'a.log')
  writeFileSync(path, 'one\ntwo\n')
  const { fileId } = await app.call('open_file', { path })
  const sessionId = await app.call('ra_create_session', { fileId })
  await app.call('ra_add_node', { sessionId, parentId: 'root', pattern: 'o', replacement: '', searchType: 'pcre2' })
  await app.call('ra_add_report', { sessionId })
  const stats = await app.call('ra_run', { sessionId, nodeId: 'root', parallelEnabled: false })
  assert.equal(stats.reportsGenerated, 1)
  return sessionId
}

test('the switch sends the records of a run and its reports to standard error', async () => {
  const app = await startSablemoor({ env: { SABLEMOOR_DEBUG: '1' } })
  try {
    const sessionId = await runWithReport(app)
    await until(() => /\[RA\]\[reports\] report='node_\d+' ok=true failed=false elapsedMs=\d+\n/.test(app.stderr), 'the report record')
    const lines = app.stderr.split('\n')
    assert.ok(lines.some((l) => /^\[RA\]\[executor\] root run plan layers=1 parallelFlag=false maxWorkers=\d+ thread=\S+$/.test(l)), app.stderr)
    assert.ok(lines.some((l) => /^\[RA\]\[executor\] layer 0 branchCount=1 thread=\S+$/.test(l)), app.stderr)
    assert.ok(lines.some((l) => /^\[RA\]\[executor\] executing branch 'node_1' on thread=\S+$/.test(l)), app.stderr)
    assert.ok(lines.includes(`[RA][reports] generating 1 report(s) session='${sessionId}' parallel=false workers=1`), app.stderr)
  } finally {
    await app.stop()
  }
})

test('without the switch no record is written', async () => {
  const app = await startSablemoor({ env: { SABLEMOOR_DEBUG: '' } })
  try {
    await runWithReport(app)
  } finally {
    await app.stop() // all of its standard error is read once it ended
  }
  assert.equal(app.stderr.includes('[RA][executor]'), false, app.stderr)
  assert.equal(app.stderr.includes('[RA][reports]'), false, app.stderr)
})
