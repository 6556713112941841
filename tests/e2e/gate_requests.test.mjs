// Both loopback servers (the bridge and the agent server, in one process)
// read requests the same way, over raw sockets: framing that could be read
// two ways is refused with 400 and the connection ends, so a request
// hidden in a body is never answered; `Expect: 100-continue` gets the
// refusal itself; a body that nobody reads is never held in memory; bodies
// that drip hold no worker and are refused in a bounded time; and a kept-alive client that sends its head
// and body in two writes is answered without a delayed-ACK wait.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import net from 'node:net'
import { startWithAgentServer } from './harness.mjs'

const MIB = 1 << 20
let app
let servers

before(async () => {
  const started = await startWithAgentServer()
  app = started.app
  const agent = { name: 'agent server', port: started.port, token: started.token }
  const bridge = { name: 'bridge', port: app.port, token: app.token }
  bridge.post = '/ipc/test_mode_status'
  bridge.hidden = 'GET /ipc/test_mode_status'  // answered 405 were it read as a request
  bridge.unread = '/nothing-here'
  agent.post = '/tools/get_tree'
  agent.hidden = `GET /openapi.json?token=${agent.token}`
  agent.unread = '/tools/get_tree'  // without the token
  servers = [bridge, agent]
})
after(async () => {
  await app?.stop()
})

const hostLine = (s) => `Host: 127.0.0.1:${s.port}\r\n`
const auth = (s) => `Authorization: Bearer ${s.token}\r\n`

// Writes each of `parts` in turn, then gathers what comes back until the
// server ends the connection (or `ms` pass).
function exchange(port, parts, ms = 8000) {
  return new Promise((resolve) => {
    const s = net.connect({ port, host: '127.0.0.1', noDelay: true })
    let text = ''
    const done = (how) => {
      clearTimeout(timer)
      s.destroy()
      resolve({ text, how })
    }
    const timer = setTimeout(() => done('timeout'), ms)
    s.on('data', (d) => (text += d.toString('latin1')))
    s.on('end', () => done('end'))
    s.on('error', (e) => done(e.code))
    s.on('connect', async () => {
      for (const p of parts) {
        s.write(p)
        await new Promise((r) => setTimeout(r, 20))
      }
    })
  })
}

const statusLines = (text) => text.match(/^HTTP\/1\.1 \d+ /gm) ?? []

test('framing that could be read two ways is refused with 400 and ends the connection', async () => {
  for (const s of servers) {
    const hidden = `${s.hidden} HTTP/1.1\r\n${hostLine(s)}\r\n`
    const start = `POST ${s.post} HTTP/1.1\r\n${hostLine(s)}${auth(s)}Content-Type: application/json\r\n`
    const chunkedEnd = `0\r\n\r\n${hidden}`
    const cases = [
      ['two differing lengths', `Content-Length: 0\r\nContent-Length: ${hidden.length}\r\n`, hidden],
      ['a signed length', `Content-Length: +${hidden.length}\r\n`, hidden],
      ['a length beside chunks', `Content-Length: ${chunkedEnd.length}\r\nTransfer-Encoding: chunked\r\n`, chunkedEnd],
      ['xchunked with a length', `Transfer-Encoding: xchunked\r\nContent-Length: ${hidden.length}\r\n`, hidden],
      ['xchunked alone', 'Transfer-Encoding: xchunked\r\n', hidden],
      ['a folded Transfer-Encoding', 'Transfer-Encoding:\r\n chunked\r\n', chunkedEnd],
      ['chunked, then identity', 'Transfer-Encoding: chunked, identity\r\n', chunkedEnd],
      ['a chunk extension of 100 KB', 'Transfer-Encoding: chunked\r\n', `1;${'e'.repeat(100000)}\r\nx\r\n${chunkedEnd}`],
    ]
    for (const [what, fields, body] of cases) {
      const got = await exchange(s.port, [start + fields + '\r\n', body])
      const where = `${s.name}, ${what}: ${got.text.slice(0, 300)}`
      assert.match(got.text, /^HTTP\/1\.1 400 /, where)
      assert.match(got.text, /\r\nConnection: close\r\n/i, where)
      assert.deepEqual(statusLines(got.text).length, 1, `${where}: the hidden request was answered`)
      assert.equal(got.how, 'end', where)
    }
  }
})

test('Expect: 100-continue gets the refusal instead of an invitation, and a wanted body its 100', async () => {
  for (const s of servers) {
    const expect = 'Expect: 100-continue\r\nContent-Type: application/json\r\n'
    const refusals = [
      ['a length past the limit', `POST ${s.post} HTTP/1.1\r\n${hostLine(s)}${auth(s)}${expect}Content-Length: ${300 * MIB}\r\n\r\n`, 413],
      ['no token', `POST ${s.post} HTTP/1.1\r\n${hostLine(s)}${expect}Content-Length: 2\r\n\r\n`, 401],
    ]
    for (const [what, head, status] of refusals) {
      const got = await exchange(s.port, [head], 3000)
      assert.match(got.text, new RegExp(`^HTTP/1\\.1 ${status} `), `${s.name}, ${what}: ${got.text.slice(0, 200)}`)
    }
    // A body that is wanted is invited, then answered.
    const head = `POST ${s.post} HTTP/1.1\r\n${hostLine(s)}${auth(s)}${expect}Content-Length: 2\r\nConnection: close\r\n\r\n`
    const got = await exchange(s.port, [head, '{}'])
    assert.match(got.text, /^HTTP\/1\.1 100 Continue\r\n\r\nHTTP\/1\.1 (200|400) /, `${s.name}: ${got.text.slice(0, 200)}`)
  }
})

const rssBytes = (pid) => Number(/^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024

// Sends a head and then `bytes` of zeros as fast as the server takes them,
// until all are sent or the server ends the connection.
function pour(port, head, bytes) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1')
    const block = Buffer.alloc(MIB)
    let sent = 0
    let answer = ''
    const pump = () => {
      while (sent < bytes && !s.destroyed) {
        sent += MIB
        if (!s.write(block)) return s.once('drain', pump)
      }
    }
    s.on('data', (d) => (answer += d))
    s.on('close', () => resolve({ answer, sent }))
    s.on('error', () => {})
    s.on('connect', () => {
      s.write(head)
      pump()
    })
  })
}

test('bodies that no handler reads are never held in memory', { timeout: 120000 }, async () => {
  const pid = app.proc.pid
  const base = rssBytes(pid)
  let peak = base
  const sampler = setInterval(() => (peak = Math.max(peak, rssBytes(pid))), 20)
  try {
    const size = 200 * MIB
    const pours = []
    for (const s of servers)
      for (let i = 0; i < 4; ++i)
        pours.push(pour(s.port, `POST ${s.unread} HTTP/1.1\r\n${hostLine(s)}Content-Length: ${size}\r\n\r\n`, size))
    const got = await Promise.all(pours)
    for (const g of got) assert.match(g.answer, /^HTTP\/1\.1 (401|405) /, g.answer.slice(0, 200))
  } finally {
    clearInterval(sampler)
  }
  // Eight bodies of 200 MiB read into memory would take 1.6 GB.
  assert.ok(peak - base < 48 * MIB, `resident memory rose by ${((peak - base) / MIB).toFixed(1)} MiB`)
})

// One authorised call on a connection of its own: its answer time in ms.
async function timedCall(s) {
  const started = performance.now()
  const got = await exchange(s.port, [`POST ${s.post} HTTP/1.1\r\n${hostLine(s)}${auth(s)}Content-Length: 2\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{}`], 10000)
  return { ms: performance.now() - started, status: Number(/^HTTP\/1\.1 (\d+)/.exec(got.text)?.[1]) }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]

test('dripping bodies and idle connections leave an authorised call answered at once', { timeout: 120000 }, async () => {
  for (const s of servers) {
    const held = []
    const open = () =>
      new Promise((resolve) => {
        const c = net.connect(s.port, '127.0.0.1', () => resolve(c))
        c.on('error', () => resolve(c))
        held.push(c)
      })
    try {
      // 300 complete heads whose bodies then drip a byte at a time; on the
      // bridge to a route that reads none and without a token, on the agent
      // server with the token to a tool.
      const dripHead = s.name === 'bridge'
        ? `POST ${s.unread} HTTP/1.1\r\n${hostLine(s)}Content-Length: 1000000\r\n\r\n`
        : `POST ${s.post} HTTP/1.1\r\n${hostLine(s)}${auth(s)}Content-Type: application/json\r\nContent-Length: 1000000\r\n\r\n`
      const drips = []
      for (let i = 0; i < 300; i += 100) drips.push(...(await Promise.all(Array.from({ length: 100 }, open))))
      for (const c of drips) c.write(dripHead + '{')
      const drip = setInterval(() => {
        for (const c of drips) if (!c.destroyed) c.write(' ')
      }, 500)
      try {
        for (let i = 0; i < 3000; i += 500) await Promise.all(Array.from({ length: 500 }, open))
        const calls = []
        for (let i = 0; i < 5; ++i) calls.push(await timedCall(s))
        // Answered by the command itself (get_tree without a session is its own 400).
        assert.ok(calls.every((c) => c.status === 200 || c.status === 400), `${s.name}: ${JSON.stringify(calls)}`)
        const ms = median(calls.map((c) => c.ms))
        assert.ok(ms < 100, `${s.name}: authorised calls took ${calls.map((c) => c.ms.toFixed(1)).join(', ')} ms`)
      } finally {
        clearInterval(drip)
      }
    } finally {
      for (const c of held) c.destroy()
    }
  }
})

test('a wanted body that drips is refused within a bounded time and its connection ends', { timeout: 60000 }, async () => {
  for (const s of servers) {
    const got = await new Promise((resolve) => {
      const started = performance.now()
      const c = net.connect(s.port, '127.0.0.1')
      let text = ''
      let drip
      const done = (how) => {
        clearInterval(drip)
        c.destroy()
        resolve({ text, how, ms: performance.now() - started })
      }
      const timer = setTimeout(() => done('timeout'), 30000)
      c.on('data', (d) => (text += d))
      c.on('end', () => {
        clearTimeout(timer)
        done('end')
      })
      c.on('error', (e) => done(e.code))
      c.on('connect', () => {
        c.write(`POST ${s.post} HTTP/1.1\r\n${hostLine(s)}${auth(s)}Content-Type: application/json\r\nContent-Length: 1000\r\n\r\n`)
        // A byte each 200 ms: never a pause that a time-out per read sees.
        drip = setInterval(() => c.write(' '), 200)
      })
    })
    assert.match(got.text, /^HTTP\/1\.1 408 /, `${s.name}: ${got.text.slice(0, 200)} (${got.how})`)
    assert.equal(got.how, 'end', s.name)
    assert.ok(got.ms < 20000, `${s.name}: refused after ${got.ms.toFixed(0)} ms`)
  }
})

// Twenty calls on one kept-alive connection, each head and body written
// apart: the time of each, in ms.
function keptAliveCalls(s, count = 20) {
  return new Promise((resolve, reject) => {
    const c = net.connect({ port: s.port, host: '127.0.0.1', noDelay: true })
    const times = []
    let buf = ''
    let started = 0
    const body = '{}'
    const send = () => {
      started = performance.now()
      c.write(`POST ${s.post} HTTP/1.1\r\n${hostLine(s)}${auth(s)}Content-Type: application/json\r\nContent-Length: ${body.length}\r\n\r\n`)
      setImmediate(() => c.write(body))
    }
    c.on('data', (d) => {
      buf += d.toString('latin1')
      const end = buf.indexOf('\r\n\r\n')
      if (end < 0) return
      const length = Number(/\r\ncontent-length: *(\d+)/i.exec(buf.slice(0, end))?.[1] ?? 0)
      if (buf.length < end + 4 + length) return
      assert.match(buf, /^HTTP\/1\.1 (200|400) /, buf.slice(0, 200))
      buf = buf.slice(end + 4 + length)
      times.push(performance.now() - started)
      if (times.length === count) {
        c.destroy()
        resolve(times)
      } else send()
    })
    c.on('error', reject)
    c.on('connect', send)
  })
}

test('a kept-alive client that writes head and body apart waits for no acknowledgement', async () => {
  for (const s of servers) {
    const times = await keptAliveCalls(s)
    // With Nagle's delay each answer's body waits about 40 ms for the
    // client's delayed acknowledgement of its head.
    assert.ok(median(times) < 20, `${s.name}: calls took ${times.map((t) => t.toFixed(1)).join(', ')} ms`)
  }
})
