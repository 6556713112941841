// The agent server answers over its event stream while a search keeps every
// core busy: with the official SDK client, ping, tools/list, get_run_status
// and list_sessions come back while the agent's run of a large log is still
// running, each well within a second, and a second client's pings are
// answered while the first waits for the run to end (wait_until_idle).
// Once with the default threads and once with -threads=2.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { createRequire } from 'node:module'
import { join } from 'node:path'
import { repoRoot, startSablemoor, freePort } from './harness.mjs'
import { writeLines } from './generated_logs.mjs'

const require = createRequire(join(repoRoot, 'ui', 'package.json'))
const { Client } = require('@modelcontextprotocol/sdk/client/index.js')
const { SSEClientTransport } = require('@modelcontextprotocol/sdk/client/sse.js')

const LINES = 4000000
// A pattern that costs the engine real work on every line, so that the run
// lasts seconds on all cores (it is not waited for: the program ends with it).
const PATTERN = process.env.BUSY_PATTERN ?? 'took=(\\d+)(?:.*?(\\w)){2}'
// Generous: a machine shared with other builds still answers a ping in far
// less; on a server whose answers wait for the run, none comes before it ends.
const ANSWER_BOUND_MS = 1500

async function connect(port, token, name) {
  const client = new Client({ name, version: '1.0.0' })
  await client.connect(new SSEClientTransport(new URL(`http://127.0.0.1:${port}/sse?token=${encodeURIComponent(token)}`)))
  return client
}

async function rest(port, token, name, args) {
  const res = await fetch(`http://127.0.0.1:${port}/tools/${name}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(args),
  })
  assert.equal(res.status, 200, name)
  const body = await res.json()
  return typeof body.result === 'string' ? JSON.parse(body.result) : body
}

async function timed(what, call) {
  const start = performance.now()
  await call()
  return { what, ms: performance.now() - start }
}

for (const threads of [null, 2]) {
  const label = threads ? `-threads=${threads}` : 'the default threads'
  test(`the event stream answers during a run on every core (${label})`, { timeout: 240000 }, async () => {
    const app = await startSablemoor({ args: threads ? [`-threads=${threads}`] : [], env: { DBUS_SESSION_BUS_ADDRESS: '' } })
    const clients = []
    try {
      const port = await freePort()
      await app.call('mcp_start', { port })
      const { token } = await app.call('mcp_status')
      await app.call('mcp_set_llm_history_enabled', { enabled: false })
      const logPath = join(app.home, 'tmp', 'busy.log')
      await writeLines(logPath, LINES, (i) => `${i % 3 ? 'line' : 'hit'} ${i} svc ${i % 17} took=${i % 1000} more words here ms`)
      const { fileId } = await app.call('open_file', { path: logPath })
      const sessionId = await app.call('ra_create_session', { fileId })
      const nodeId = await app.call('ra_add_node', { sessionId, parentId: 'root', pattern: PATTERN, replacement: '', searchType: 'pcre2' })

      const agent = await connect(port, token, 'busy-agent')
      const other = await connect(port, token, 'busy-other')
      clients.push(agent, other)
      const run = await rest(port, token, 'run_search', { session_id: sessionId, node_id: nodeId })
      const runId = run.run_id
      assert.match(String(runId), /^[0-9a-f-]{36}$/)
      const status = async () => JSON.parse((await agent.callTool({ name: 'get_run_status', arguments: { run_id: runId } })).content[0].text).status
      let waitEnded = false
      const waited = agent.callTool({ name: 'wait_until_idle', arguments: { session_id: sessionId, timeout_ms: 200000 } }, undefined, { timeout: 300000 })
      waited.then(() => (waitEnded = true), () => (waitEnded = true))

      // Rounds of the short calls while the run goes on; a round counts
      // when the run was still running after its last answer.
      const during = []
      for (let round = 0; round < 30; ++round) {
        const times = [
          await timed('ping', () => agent.ping()),
          await timed('tools/list', () => agent.listTools()),
          await timed('list_sessions', () => agent.callTool({ name: 'list_sessions', arguments: {} })),
          await timed('ping (other client)', () => other.ping()),
        ]
        const s = await timed('get_run_status', status)
        if ((await status()) !== 'running') break
        // The waiting call holds none of these answers.
        assert.equal(waitEnded, false)
        during.push(...times, s)
      }
      assert.ok(during.length >= 3 * 5, `only ${during.length / 5} rounds answered while the run was running`)
      const slow = during.filter((t) => t.ms > ANSWER_BOUND_MS)
      assert.deepEqual(slow, [], 'answers slower than the bound while the run was running')
    } finally {
      for (const c of clients) await c.close().catch(() => {})
      await app.stop()
    }
  })
}
