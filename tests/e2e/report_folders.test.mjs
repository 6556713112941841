// Two instances of one user share the private temporary folder: each keeps
// its reports in a folder of its own, a start leaves the folders of running
// instances alone and removes those of instances that ended.
import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startSablemoor, until } from './harness.mjs'

const shared = mkdtempSync(join(tmpdir(), 'sablemoor-e2e-shared-'))
const reportsRoot = join(shared, `sablemoor-${process.getuid()}`, 'woxloomwright-reports')
const started = []
after(async () => {
  for (const app of started) await app.stop()
  rmSync(shared, { recursive: true, force: true })
})

async function start() {
  const app = await startSablemoor({ env: { TMPDIR: shared } })
  started.push(app)
  return app
}

// One HTML report generated in a fresh session: the path of its file.
async function generateReport(app) {
  const path = join(app.home, 'a.log')
  writeFileSync(path, 'one\ntwo\n')
  const { fileId } = await app.call('open_file', { path })
  const sessionId = await app.call('ra_create_session', { fileId })
  const report = await app.call('ra_add_report', { sessionId })
  await app.call('ra_set_report_output_format', { sessionId, reportNodeId: report, outputFormat: 'html' })
  await app.call('ra_generate_report', { sessionId, reportNodeId: report })
  const gen = `node_${Number(report.slice(5)) + 2}`
  const state = await app.call('ra_get_generated_report', { sessionId, nodeId: gen })
  assert.equal(state.status, 'generated')
  return { sessionId, file: state.outputPath }
}

test('a start keeps the reports of a running instance and removes those of ended ones', async () => {
  const first = await start()
  const a = await generateReport(first)
  assert.equal(a.sessionId, 'ra_1')
  assert.ok(a.file.startsWith(join(reportsRoot, `${first.proc.pid}-`)), a.file)
  const before = readFileSync(a.file, 'utf8')

  // The set-up steps run once the interface line is out; a report made over
  // the bridge afterwards comes after them.
  const second = await start()
  await until(() => second.stderr.includes('fonts/LiberationSans-Regular.ttf exists'), 'the second set-up')
  const b = await generateReport(second)
  assert.ok(existsSync(a.file), 'the second start removed the first instance\'s report')
  assert.equal(second.stderr.includes('[report-cleanup]'), false, second.stderr)
  assert.equal(b.sessionId, 'ra_1') // the same session id in both processes
  assert.notEqual(b.file, a.file)
  assert.equal(readFileSync(a.file, 'utf8'), before)
  assert.equal(readdirSync(reportsRoot).length, 2)

  const firstFolder = join(reportsRoot, readdirSync(reportsRoot).find((n) => n.startsWith(`${first.proc.pid}-`)))
  await first.stop()
  started.splice(started.indexOf(first), 1)
  const third = await start()
  const line = `[report-cleanup] removed stale temp reports at "${firstFolder}"\n`
  await until(() => third.stderr.includes(line), 'the removal of the ended instance\'s folder')
  assert.equal(existsSync(firstFolder), false)
  await generateReport(third)
  assert.ok(existsSync(b.file), 'the third start removed the running second instance\'s report')
  assert.equal(third.stderr.split('[report-cleanup]').length, 2, third.stderr)
  assert.equal(readdirSync(reportsRoot).length, 2)
})
