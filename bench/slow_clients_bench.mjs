// The bridge under slow clients: how long the next legitimate call takes
// while idle sockets, slowloris connections or open event streams are held.
// Starts the built program (SABLEMOOR_BIN or BUILD_DIR/sablemoor) with no
// page host and talks to it over loopback only. A benchmark: it prints a
// table and never fails.
//   node bench/slow_clients_bench.mjs [rounds]
import { spawn } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import http from 'node:http'
import net from 'node:net'
import { tmpdir } from 'node:os'
import { join, resolve, dirname } from 'node:path'
import { fileURLToPath } from 'node:url'

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..')
const binary = process.env.SABLEMOOR_BIN ?? join(process.env.BUILD_DIR ?? join(repo, 'build'), 'sablemoor')
const rounds = Number(process.argv[2] ?? 3)
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

async function start() {
  const home = mkdtempSync(join(tmpdir(), 'sablemoor-bench-'))
  const env = { ...process.env, HOME: home, SABLEMOOR_SHELL: 'none', WOX_TV_PREFS_DIR: join(home, 'prefs'),
    TMPDIR: home, XDG_CONFIG_HOME: join(home, '.config'), DBUS_SESSION_BUS_ADDRESS: '' }
  const proc = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] })
  let out = ''
  const url = await new Promise((res, rej) => {
    proc.stdout.on('data', (d) => {
      out += d
      const m = out.match(/Sablemoor interface: (http:\/\/127\.0\.0\.1:(\d+))\/#token=(\w+)/)
      if (m) res({ origin: m[1], port: Number(m[2]), token: m[3] })
    })
    proc.on('exit', () => rej(new Error('exited')))
  })
  proc.stderr.resume()
  return { ...url, proc, home }
}

// One call on a connection of its own (no pooled connection that a worker
// already serves), as a page's first call after a quiet spell.
function call(app, name, args = {}) {
  const body = JSON.stringify(args)
  const t0 = performance.now()
  return new Promise((res) => {
    const req = http.request({
      host: '127.0.0.1', port: app.port, path: `/ipc/${name}`, method: 'POST', agent: false, timeout: 60000,
      headers: { Authorization: `Bearer ${app.token}`, 'Content-Type': 'application/json',
        'Content-Length': Buffer.byteLength(body), Connection: 'close' },
    }, (r) => {
      r.resume()
      r.on('end', () => res({ ms: performance.now() - t0, status: r.statusCode }))
    })
    req.on('timeout', () => req.destroy(new Error('timeout')))
    req.on('error', (e) => res({ ms: performance.now() - t0, status: e.message }))
    req.end(body)
  })
}

function connect(port) {
  return new Promise((res) => {
    const s = net.connect(port, '127.0.0.1', () => res(s))
    s.on('error', () => {})
  })
}

// Idle sockets: connected, nothing sent.
async function idle(app, n) {
  const socks = await Promise.all(Array.from({ length: n }, () => connect(app.port)))
  await sleep(1000)
  const r = await call(app, 'ra_create_session', { fileId: 'f' })
  socks.forEach((s) => s.destroy())
  return r
}

// Slowloris: each connection sends one more header byte every 500 ms.
async function slowloris(app, n) {
  const socks = await Promise.all(Array.from({ length: n }, () => connect(app.port)))
  const head = `GET / HTTP/1.1\r\nHost: 127.0.0.1:${app.port}\r\nX-Slow: `
  socks.forEach((s) => s.write(head))
  let stop = false
  const drip = (async () => {
    while (!stop) {
      socks.forEach((s) => !s.destroyed && s.write('a'))
      await sleep(500)
    }
  })()
  await sleep(1500)
  const r = await call(app, 'ra_create_session', { fileId: 'f' })
  stop = true
  await drip
  socks.forEach((s) => s.destroy())
  return r
}

// Open event streams with the token, on raw sockets: each asks for the
// stream and reads whatever comes. The call is made while all are held.
async function streams(app, n) {
  const socks = await Promise.all(Array.from({ length: n }, () => connect(app.port)))
  let refused = 0
  socks.forEach((s) => {
    let head = ''
    s.on('data', (d) => {
      if (head.length < 200) {
        head += d
        if (head.startsWith('HTTP/1.1 503')) refused++
      }
    })
    s.write(`GET /ipc/events?token=${app.token} HTTP/1.1\r\nHost: 127.0.0.1:${app.port}\r\n\r\n`)
  })
  await sleep(1000)
  const r = await call(app, 'ra_create_session', { fileId: 'f' })
  r.refused = refused
  socks.forEach((s) => s.destroy())
  await sleep(1500)  // the server notices the readers gone
  return r
}

const scenarios = [
  ['no load', (app) => call(app, 'ra_create_session', { fileId: 'f' })],
  ['200 idle sockets', (app) => idle(app, 200)],
  ['400 idle sockets', (app) => idle(app, 400)],
  ['70 slowloris connections', (app) => slowloris(app, 70)],
  ['70 event streams', (app) => streams(app, 70)],
]

const app = await start()
try {
  console.log(`binary: ${binary}`)
  console.log('scenario                      next call (ms), each round                     status')
  for (const [name, run] of scenarios) {
    const times = []
    let last
    for (let i = 0; i < rounds; i++) {
      last = await run(app)
      times.push(last.ms.toFixed(1))
      await sleep(300)
    }
    const extra = last.refused !== undefined ? ` (${last.refused} streams answered 503)` : ''
    console.log(`${name.padEnd(30)}${times.join(', ').padEnd(46)} ${last.status}${extra}`)
  }
} finally {
  app.proc.kill('SIGTERM')
  rmSync(app.home, { recursive: true, force: true })
}
