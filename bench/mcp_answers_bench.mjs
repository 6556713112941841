// The agent server's answer times under load, for one build of the program:
// the MCP SDK client's ping over the event stream while the agent's run of
// one search node over a large log keeps every core busy, and an authorised
// REST call on a fresh connection while thousands of idle and slow
// connections are held. Started by bench/mcp_answers_bench.sh for our build
// and the peer's; loopback only; a benchmark: it prints and never fails.
//   node bench/mcp_answers_bench.mjs <binary> <log> [label]
import { spawn } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import http from 'node:http'
import net from 'node:net'
import { createRequire } from 'node:module'
import { tmpdir } from 'node:os'
import { join, resolve, dirname } from 'node:path'
import { fileURLToPath } from 'node:url'

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..')
const require = createRequire(join(repo, 'ui', 'package.json'))
const { Client } = require('@modelcontextprotocol/sdk/client/index.js')
const { SSEClientTransport } = require('@modelcontextprotocol/sdk/client/sse.js')
const { EmptyResultSchema } = require('@modelcontextprotocol/sdk/types.js')

const [binary, logPath, label = binary] = process.argv.slice(2)
const threads = process.env.MCP_BENCH_THREADS
const idleCount = Number(process.env.MCP_BENCH_IDLE ?? 3000)
const slowCount = Number(process.env.MCP_BENCH_SLOW ?? 300)
// Captures with lazy steps: a node whose search keeps every core busy for
// tens of seconds on a 1 GiB log.
const pattern = process.env.MCP_BENCH_PATTERN ?? '(\\w+)=(\\d+)(?:.*?(\\w)){2}'
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

async function start() {
  const home = mkdtempSync(join(tmpdir(), 'sablemoor-mcp-bench-'))
  const env = { ...process.env, HOME: home, SABLEMOOR_SHELL: 'none', WOX_TV_PREFS_DIR: join(home, 'prefs'),
    WOX_TV_CACHE_DIR: join(home, 'cache'), TMPDIR: home, XDG_CONFIG_HOME: join(home, '.config'),
    XDG_RUNTIME_DIR: home, DBUS_SESSION_BUS_ADDRESS: '' }
  const proc = spawn(binary, threads ? [`-threads=${threads}`] : [], { env, stdio: ['ignore', 'pipe', 'pipe'] })
  let out = ''
  const url = await new Promise((res, rej) => {
    proc.stdout.on('data', (d) => {
      out += d
      const m = out.match(/Sablemoor interface: (http:\/\/127\.0\.0\.1:(\d+))\/#token=(\w+)/)
      if (m) res({ origin: m[1], token: m[3] })
    })
    proc.on('exit', () => rej(new Error('exited')))
  })
  proc.stderr.resume()
  return { ...url, proc, home }
}

async function invoke(app, name, args) {
  const res = await fetch(`${app.origin}/ipc/${name}`, {
    method: 'POST', headers: { Authorization: `Bearer ${app.token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(args),
  })
  const body = await res.json()
  if (res.status !== 200) throw new Error(`${name}: ${body.error}`)
  return body
}

// One REST tool call on a connection of its own: [milliseconds, answer or null].
function restCall(port, token, name, args, timeoutMs = 30000) {
  return new Promise((resolveCall) => {
    const started = performance.now()
    const body = JSON.stringify(args)
    const req = http.request({ host: '127.0.0.1', port, path: `/tools/${name}`, method: 'POST', agent: false,
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) } },
    (res) => {
      let text = ''
      res.on('data', (d) => (text += d))
      res.on('end', () => resolveCall([performance.now() - started, res.statusCode === 200 ? JSON.parse(text) : null]))
    })
    req.on('error', () => resolveCall([performance.now() - started, null]))
    req.setTimeout(timeoutMs, () => req.destroy())
    req.end(body)
  })
}

const parsed = (answer) => (typeof answer?.result === 'string' ? JSON.parse(answer.result) : answer)

function quantiles(times) {
  const s = [...times].sort((a, b) => a - b)
  const at = (q) => (s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN)
  return { n: s.length, p50: at(0.5), p99: at(0.99), max: s.length ? s[s.length - 1] : NaN }
}
const ms = (v) => (Number.isFinite(v) ? v.toFixed(1) : '-')

async function pingsDuringRun(app, port, token) {
  const { fileId } = await invoke(app, 'open_file', { path: logPath })
  const sessionId = await invoke(app, 'ra_create_session', { fileId })
  const nodeId = await invoke(app, 'ra_add_node', { sessionId, parentId: 'root', pattern, replacement: '', searchType: 'pcre2' })
  const client = new Client({ name: 'bench', version: '1.0.0' })
  await client.connect(new SSEClientTransport(new URL(`http://127.0.0.1:${port}/sse?token=${encodeURIComponent(token)}`)))
  const times = []
  try {
    const [, started] = await restCall(port, token, 'run_search', { session_id: sessionId, node_id: nodeId })
    const runId = parsed(started).run_id
    const runStart = performance.now()
    let running = true
    const watch = (async () => {
      while (running) {
        const [, status] = await restCall(port, token, 'get_run_status', { run_id: runId })
        if (parsed(status)?.status !== 'running') running = false
        else await sleep(10)
      }
    })()
    while (running) {
      const t0 = performance.now()
      // No time-out of the client's own: a ping that waits for the run is
      // measured, not given up.
      await client.request({ method: 'ping' }, EmptyResultSchema, { timeout: 600000 })
      if (running) times.push(performance.now() - t0)
      await sleep(20)
    }
    await watch
    return { run: performance.now() - runStart, ...quantiles(times) }
  } finally {
    await client.close().catch(() => {})
  }
}

async function callsUnderIdle(port, token) {
  const held = []
  const open = () =>
    new Promise((resolveOpen) => {
      const s = net.connect(port, '127.0.0.1', () => resolveOpen())
      s.on('error', () => resolveOpen())
      held.push(s)
    })
  for (let i = 0; i < idleCount; i += 200) await Promise.all(Array.from({ length: Math.min(200, idleCount - i) }, open))
  const slow = held.length
  for (let i = 0; i < slowCount; i += 100) await Promise.all(Array.from({ length: Math.min(100, slowCount - i) }, open))
  const drip = setInterval(() => {
    for (const s of held.slice(slow)) if (!s.destroyed) s.write('G')
  }, 1000)
  const times = []
  let unanswered = 0
  try {
    await sleep(300)
    for (let i = 0; i < 20 && unanswered < 2; ++i) {
      const [t, answer] = await restCall(port, token, 'list_sessions', {})
      if (answer) times.push(t)
      else ++unanswered
      await sleep(50)
    }
  } finally {
    clearInterval(drip)
    for (const s of held) s.destroy()
  }
  return { unanswered, ...quantiles(times) }
}

const app = await start()
try {
  const port = await new Promise((r) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const p = s.address().port
      s.close(() => r(p))
    })
  })
  await invoke(app, 'mcp_start', { port })
  const { token } = await invoke(app, 'mcp_status')
  await invoke(app, 'mcp_set_llm_history_enabled', { enabled: false })
  const pings = await pingsDuringRun(app, port, token)
  console.log(`${label}: ping over the event stream during the run (${(pings.run / 1000).toFixed(1)} s): ` +
    `n=${pings.n} p50=${ms(pings.p50)} ms p99=${ms(pings.p99)} ms max=${ms(pings.max)} ms`)
  const idle = await callsUnderIdle(port, token)
  console.log(`${label}: list_sessions under ${idleCount} idle + ${slowCount} slow connections: ` +
    `n=${idle.n} p50=${ms(idle.p50)} ms p99=${ms(idle.p99)} ms max=${ms(idle.max)} ms unanswered in 30 s=${idle.unanswered}`)
} finally {
  app.proc.kill('SIGTERM')
  await new Promise((r) => app.proc.on('exit', r))
  rmSync(app.home, { recursive: true, force: true })
}
