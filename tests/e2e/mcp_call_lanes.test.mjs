// Agent clients' long calls hold nobody else's: with the official SDK
// client, four clients each generate a PDF report of many rows while a
// fifth reads the tree, a page of rows and a run's status; its answers come
// back while the reports still render, each well within the bound. One
// client that sends eight reports at once leaves a thread of the call lane
// for another client's report, and for another's reads.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { startWithAgentServer } from './harness.mjs'
import { AgentClients, LONG_CALL, newReports, searchedSession, toolJson, writeRowsLog } from './agent_reports.mjs'

// Rows of the report's log: enough for a PDF that renders for seconds.
const ROWS = Number(process.env.LANES_ROWS ?? 20000)
// Generous against a loaded machine: an idle one answers in milliseconds,
// and a server whose reads wait behind the reports answers after they end.
const P99_BOUND_MS = 1000

let app
let clients
let S
let nodeId
let runId

const connect = (name) => clients.connect(name)

async function tool(client, name, args, options) {
  const answer = await toolJson(client, name, args, options)
  if (answer.error !== undefined) throw new Error(`${name}: ${answer.error}`)
  return answer
}

const newReport = async (client, rows) => (await newReports(client, S, rows, 1))[0]

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]
}

// Times each of `reads` in turn, again and again while `busy()` holds; the
// answers to calls made while it held count, however long they took.
async function timedWhile(busy, reads) {
  const times = []
  while (busy()) {
    for (const read of reads) {
      if (!busy()) break
      const start = performance.now()
      await read()
      times.push(performance.now() - start)
    }
  }
  return times.sort((a, b) => a - b)
}

// True while every one of `promises` is still pending.
function allPending(promises) {
  let settled = 0
  for (const p of promises) p.then(() => ++settled, () => ++settled)
  return () => settled === 0
}

// True while any of `promises` is still pending.
function pending(promises) {
  let left = promises.length
  for (const p of promises) p.then(() => --left, () => --left)
  return () => left > 0
}

before(async () => {
  const started = await startWithAgentServer()
  app = started.app
  clients = new AgentClients(started.port, started.token)
  const logPath = join(app.home, 'tmp', 'rows.log')
  await writeRowsLog(logPath, ROWS)
  ;({ sessionId: S, node: nodeId, runId } = await searchedSession(app, await connect('setup'), logPath))
  assert.equal((await tool(await connect('status'), 'get_run_status', { run_id: runId })).status, 'done')
})

after(async () => {
  await clients.closeAll()
  await app.stop()
})

test('a fifth client reads the tree, rows and a status while four clients render reports', { timeout: 600000 }, async () => {
  const renderers = await Promise.all([1, 2, 3, 4].map((i) => connect(`renderer-${i}`)))
  const reader = await connect('reader')
  const reports = await Promise.all(renderers.map((c) => newReport(c, nodeId)))
  const started = performance.now()
  const calls = renderers.map((c, i) => tool(c, 'generate_report', { session_id: S, report_node_id: reports[i] }, LONG_CALL))
  // Reads made while all four render.
  const busy = allPending(calls)
  const times = await timedWhile(busy, [
    () => tool(reader, 'get_tree', { session_id: S }),
    () => tool(reader, 'get_results', { session_id: S, node_id: nodeId, limit: 20 }),
    () => tool(reader, 'get_node_stats', { session_id: S, node_id: nodeId }),
    () => tool(reader, 'get_run_status', { run_id: runId }),
  ])
  const answers = await Promise.all(calls)
  const rendered = performance.now() - started
  for (const a of answers) assert.match(a.output_path, /\.pdf$/)
  const summary = { samples: times.length, p50: percentile(times, 50), p99: percentile(times, 99), renderMs: rendered }
  console.log(`short calls during four reports: ${JSON.stringify(summary)}`)
  assert.ok(times.length >= 20, `only ${times.length} reads made while the four reports rendered (${JSON.stringify(summary)})`)
  assert.ok(summary.p99 < P99_BOUND_MS, `p99 ${summary.p99} ms of the reads (${JSON.stringify(summary)})`)
})

test('one client sending eight reports leaves the call lane to others', { timeout: 600000 }, async () => {
  const greedy = await connect('greedy')
  const other = await connect('other')
  const reports = []
  for (let i = 0; i < 8; ++i) reports.push(await newReport(greedy, nodeId))
  const small = await newReport(other, 'root')
  const calls = reports.map((r) => tool(greedy, 'generate_report', { session_id: S, report_node_id: r }, LONG_CALL))
  const busy = pending(calls)
  // Once the greedy client's reports have begun, another client's report and
  // its reads are answered before they end.
  await new Promise((r) => setTimeout(r, 300))
  const start = performance.now()
  await tool(other, 'get_tree', { session_id: S })
  const treeMs = performance.now() - start
  await tool(other, 'generate_report', { session_id: S, report_node_id: small })
  const stillBusy = busy()
  await Promise.all(calls)
  assert.ok(stillBusy, "the other client's report waited for the greedy client's eight")
  assert.ok(treeMs < P99_BOUND_MS, `get_tree took ${treeMs} ms`)
})
