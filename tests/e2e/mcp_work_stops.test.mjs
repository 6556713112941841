// Work ends with the one who asked for it: PDF reports that an agent client
// has running stop once its event stream closes, once their session is
// removed and once their report node is deleted. Measured as the process's
// CPU time over a window that begins a moment later: rendering reports keep
// cores busy, stopped ones leave the process idle. Nothing is recorded for a
// stopped report, and the lane is free for the next call.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { startWithAgentServer } from './harness.mjs'
import { AgentClients, LONG_CALL, newReports, searchedSession, toolJson as tool, writeRowsLog } from './agent_reports.mjs'

// Rows enough for PDFs that render for many seconds.
const ROWS = 60000
const REPORTS = 3
// A stop is due within a second of a row or a page; the window starts after
// a generous allowance and must see the process all but idle, where the
// renders would keep a core each busy.
const ALLOWANCE_MS = 1500
const WINDOW_MS = 2000
const IDLE_CPU_S = 0.6
const CLOCK_TICKS = 100

let app
let clients
let nodeId
let S

const connect = (name) => clients.connect(name)
const logPath = () => join(app.home, 'tmp', 'rows.log')

// User and system time of the process, in seconds.
function cpuSeconds() {
  const stat = readFileSync(`/proc/${app.proc.pid}/stat`, 'utf8')
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
  return (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

async function cpuOverWindow() {
  await sleep(ALLOWANCE_MS)
  const before = cpuSeconds()
  await sleep(WINDOW_MS)
  return cpuSeconds() - before
}

// Waits until the process spends most of a core: the renders have begun.
async function rendering() {
  for (let i = 0; i < 100; ++i) {
    const before = cpuSeconds()
    await sleep(200)
    if (cpuSeconds() - before > 0.15) return
  }
  assert.fail('the reports never began to render')
}

const newSession = async () => searchedSession(app, await connect('setup'), logPath())

// The generated child's state of each report, as the interface reads it.
async function generatedStates(sessionId, reports) {
  const tree = await app.call('ra_get_tree', { sessionId })
  return reports.map((r) => {
    const generated = tree.find((n) => n.parentId === r && /generated/i.test(n.nodeKind))
    assert.ok(generated, `the generated child of ${r}`)
    return generated.reportGenerated ?? null
  })
}

before(async () => {
  const started = await startWithAgentServer()
  app = started.app
  clients = new AgentClients(started.port, started.token)
  await writeRowsLog(logPath(), ROWS)
  ;({ sessionId: S, node: nodeId } = await newSession())
})

after(async () => {
  await clients.closeAll()
  await app.stop()
})

test("a client's reports stop when its event stream closes, and record nothing", { timeout: 300000 }, async () => {
  const leaving = await connect('leaving')
  const reports = await newReports(leaving, S, nodeId, REPORTS)
  for (const r of reports) leaving.callTool({ name: 'generate_report', arguments: { session_id: S, report_node_id: r } }, undefined, LONG_CALL).catch(() => {})
  await rendering()
  await leaving.close()
  const cpu = await cpuOverWindow()
  assert.ok(cpu < IDLE_CPU_S, `${cpu} s of CPU in ${WINDOW_MS} ms after the client left`)
  for (const state of await generatedStates(S, reports)) assert.notEqual(state?.status, 'generated')
  // The lane is free: another client's report is answered at once.
  const other = await connect('after-leaving')
  const [small] = await newReports(other, S, 'root', 1)
  const answer = await tool(other, 'generate_report', { session_id: S, report_node_id: small })
  assert.match(answer.output_path, /\.pdf$/)
})

test('reports of a session stop when the session is removed', { timeout: 300000 }, async () => {
  const { sessionId, node } = await newSession()
  const agent = await connect('removed')
  const reports = await newReports(agent, sessionId, node, REPORTS)
  const calls = reports.map((r) => tool(agent, 'generate_report', { session_id: sessionId, report_node_id: r }, LONG_CALL))
  // The interface's own generation of the session's reports stops too.
  const fromPage = app.invoke('ra_generate_reports', { sessionId })
  await rendering()
  assert.equal(await app.call('ra_remove_session', { sessionId }), null)
  const cpu = await cpuOverWindow()
  assert.ok(cpu < IDLE_CPU_S, `${cpu} s of CPU in ${WINDOW_MS} ms after the session was removed`)
  for (const answer of await Promise.all(calls)) assert.deepEqual(answer, { error: `Session '${sessionId}' not found` })
  assert.deepEqual(await fromPage, { status: 400, body: { error: `Session '${sessionId}' not found` } })
})

test('a report stops when its report node is deleted', { timeout: 300000 }, async () => {
  const agent = await connect('deleted')
  const editor = await connect('editor')
  const reports = await newReports(agent, S, nodeId, REPORTS)
  const calls = reports.map((r) => tool(agent, 'generate_report', { session_id: S, report_node_id: r }, LONG_CALL))
  await rendering()
  for (const r of reports) assert.equal((await editor.callTool({ name: 'delete_node', arguments: { session_id: S, node_id: r } })).isError, undefined)
  const cpu = await cpuOverWindow()
  assert.ok(cpu < IDLE_CPU_S, `${cpu} s of CPU in ${WINDOW_MS} ms after the reports were deleted`)
  const answers = await Promise.all(calls)
  assert.deepEqual(answers, reports.map((r) => ({ error: `Report node '${r}' not found` })))
})
