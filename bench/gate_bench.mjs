// Both loopback servers under hostile and kept-alive clients: the resident
// memory while eight bodies of 200 MiB go to routes that read none, the
// answer time of an authorised call while 32 and 300 bodies drip, and the
// time of 20 kept-alive REST calls whose head and body are written apart.
// Starts the program given (default BUILD_DIR/sablemoor) with no page host
// and its agent server, and talks to both over loopback only. A benchmark:
// it prints a table and never fails.
//   node bench/gate_bench.mjs [binary ...]
import { spawn } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import net from 'node:net'
import { tmpdir } from 'node:os'
import { join, resolve, dirname } from 'node:path'
import { fileURLToPath } from 'node:url'

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..')
const binaries = process.argv.length > 2 ? process.argv.slice(2)
  : [process.env.SABLEMOOR_BIN ?? join(process.env.BUILD_DIR ?? join(repo, 'build'), 'sablemoor')]
const MIB = 1 << 20
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

async function freePort() {
  const s = net.createServer()
  await new Promise((r) => s.listen(0, '127.0.0.1', r))
  const { port } = s.address()
  await new Promise((r) => s.close(r))
  return port
}

// One exchange on a connection of its own: what came back, and when.
function exchange(port, text, ms = 10000) {
  return new Promise((res) => {
    const t0 = performance.now()
    const s = net.connect({ port, host: '127.0.0.1', noDelay: true })
    let got = ''
    const done = () => {
      clearTimeout(timer)
      s.destroy()
      res({ ms: performance.now() - t0, text: got })
    }
    const timer = setTimeout(done, ms)
    s.on('data', (d) => (got += d))
    s.on('end', done)
    s.on('error', done)
    s.on('connect', () => s.write(text))
  })
}

async function start(binary) {
  const home = mkdtempSync(join(tmpdir(), 'sablemoor-bench-'))
  const env = { ...process.env, HOME: home, SABLEMOOR_SHELL: 'none', WOX_TV_PREFS_DIR: join(home, 'prefs'),
    TMPDIR: home, XDG_CONFIG_HOME: join(home, '.config'), DBUS_SESSION_BUS_ADDRESS: '' }
  const proc = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] })
  let out = ''
  const bridge = await new Promise((res, rej) => {
    proc.stdout.on('data', (d) => {
      out += d
      const m = out.match(/Sablemoor interface: http:\/\/127\.0\.0\.1:(\d+)\/#token=(\w+)/)
      if (m) res({ port: Number(m[1]), token: m[2] })
    })
    proc.on('exit', () => rej(new Error('exited')))
  })
  proc.stderr.resume()
  const invoke = async (name, args) => {
    const body = JSON.stringify(args)
    const r = await exchange(bridge.port, `POST /ipc/${name} HTTP/1.1\r\nHost: 127.0.0.1:${bridge.port}\r\n` +
      `Authorization: Bearer ${bridge.token}\r\nContent-Length: ${body.length}\r\nConnection: close\r\n\r\n${body}`)
    return JSON.parse(r.text.slice(r.text.indexOf('\r\n\r\n') + 4))
  }
  const agentPort = await freePort()
  await invoke('mcp_start', { port: agentPort })
  const { token } = await invoke('mcp_status', {})
  await sleep(300)
  const servers = [
    { name: 'bridge', port: bridge.port, token: bridge.token, call: '/ipc/test_mode_status', unread: '/nothing-here', dripAuth: false },
    { name: 'agent', port: agentPort, token, call: '/tools/list_sessions', unread: '/tools/get_tree', dripAuth: true },
  ]
  return { proc, home, servers }
}

const host = (s) => `Host: 127.0.0.1:${s.port}\r\n`
const auth = (s) => `Authorization: Bearer ${s.token}\r\n`
const rss = (pid) => Number(/^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024

// Eight bodies of 200 MiB at once to a route that reads none (no token):
// the highest resident memory seen, in MiB.
async function unreadBodies(app, s) {
  const before = rss(app.proc.pid)
  let peak = before
  const sampler = setInterval(() => (peak = Math.max(peak, rss(app.proc.pid))), 20)
  const block = Buffer.alloc(MIB)
  await Promise.all(Array.from({ length: 8 }, () => new Promise((res) => {
    const c = net.connect(s.port, '127.0.0.1')
    let sent = 0
    const pump = () => {
      while (sent < 200 * MIB && !c.destroyed) {
        sent += MIB
        if (!c.write(block)) return c.once('drain', pump)
      }
    }
    c.on('close', res)
    c.on('error', () => {})
    c.resume()
    c.setTimeout(60000, () => c.destroy())
    c.on('connect', () => {
      c.write(`POST ${s.unread} HTTP/1.1\r\n${host(s)}Content-Length: ${200 * MIB}\r\n\r\n`)
      pump()
    })
  })))
  clearInterval(sampler)
  await sleep(500)
  return `${before.toFixed(0)} -> ${peak.toFixed(0)} MiB`
}

// `n` bodies announced at 1,000,000 bytes that drip a byte every 2 s; then
// an authorised call: its answer time.
async function drippingBodies(s, n) {
  const socks = []
  for (let i = 0; i < n; i += 50)
    socks.push(...(await Promise.all(Array.from({ length: Math.min(50, n - i) }, () => new Promise((res) => {
      const c = net.connect(s.port, '127.0.0.1', () => res(c))
      c.on('error', () => {})
    })))))
  const head = `POST ${s.dripAuth ? '/tools/get_tree' : s.unread} HTTP/1.1\r\n${host(s)}${s.dripAuth ? auth(s) : ''}` +
    'Content-Type: application/json\r\nContent-Length: 1000000\r\n\r\n{'
  socks.forEach((c) => c.write(head))
  const drip = setInterval(() => socks.forEach((c) => !c.destroyed && c.write(' ')), 2000)
  await sleep(1000)
  const r = await exchange(s.port, `POST ${s.call} HTTP/1.1\r\n${host(s)}${auth(s)}Content-Type: application/json\r\n` +
    'Content-Length: 2\r\nConnection: close\r\n\r\n{}')
  clearInterval(drip)
  socks.forEach((c) => c.destroy())
  await sleep(500)
  const status = /^HTTP\/1\.1 (\d+)/.exec(r.text)?.[1] ?? 'no answer'
  return `${r.ms.toFixed(1)} ms (${status})`
}

// Twenty calls on one kept-alive connection, head and body in two writes:
// the time of all of them.
function keptAlive(s, count = 20) {
  return new Promise((res) => {
    const c = net.connect({ port: s.port, host: '127.0.0.1', noDelay: true })
    let buf = ''
    let answered = 0
    const t0 = performance.now()
    const send = () => {
      c.write(`POST ${s.call} HTTP/1.1\r\n${host(s)}${auth(s)}Content-Type: application/json\r\nContent-Length: 2\r\n\r\n`)
      setImmediate(() => c.write('{}'))
    }
    c.on('data', (d) => {
      buf += d
      for (;;) {
        const end = buf.indexOf('\r\n\r\n')
        if (end < 0) return
        const length = Number(/\r\ncontent-length: *(\d+)/i.exec(buf.slice(0, end))?.[1] ?? 0)
        if (buf.length < end + 4 + length) return
        buf = buf.slice(end + 4 + length)
        if (++answered === count) {
          c.destroy()
          return res(`${(performance.now() - t0).toFixed(1)} ms`)
        }
        send()
      }
    })
    c.on('error', () => res('failed'))
    c.on('connect', send)
  })
}

const rows = [
  ['RSS, eight 200 MiB bodies unread', unreadBodies],
  ['authorised call, 32 dripping bodies', (app, s) => drippingBodies(s, 32)],
  ['authorised call, 300 dripping bodies', (app, s) => drippingBodies(s, 300)],
  ['20 kept-alive REST calls', (app, s) => keptAlive(s)],
]

for (const binary of binaries) {
  const app = await start(binary)
  try {
    console.log(`binary: ${binary}`)
    for (const [what, run] of rows)
      for (const s of app.servers) console.log(`${`${what} (${s.name})`.padEnd(50)} ${await run(app, s)}`)
  } finally {
    app.proc.kill('SIGTERM')
    await sleep(500)
    rmSync(app.home, { recursive: true, force: true })
  }
}
