// The agent server's connections stay in step with its clients: a request
// refused before or while its body arrives leaves a kept-alive connection
// (Node's http.Agent, as the MCP SDK uses) able to carry the next call, an
// over-long Content-Length is refused at once, a connection that ends after
// its answer lets the client read that answer first, and a thousand idle or
// slow connections leave an authorised call answered. Then the bridge holds
// a chunked body to its cap as it arrives.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import http from 'node:http'
import net from 'node:net'
import { freePort, startSablemoor, until } from './harness.mjs'

const TOKEN = 'conn-token'
const MIB = 1 << 20
let app
let port

before(async () => {
  port = await freePort()
  app = await startSablemoor({ args: ['--mcp', '--port', String(port)], env: { TARNVALE_MCP_TOKEN: TOKEN } })
  await until(() => app.stderr.includes(`[MCP] server started at http://127.0.0.1:${port}/sse\n`), 'the start line')
})
after(async () => {
  await app?.stop()
})

// One request through `agent`: { status, headers, body } or { error }.
function request(agent, path, { token, body, chunked = false, timeoutMs = 30000 } = {}) {
  return new Promise((resolve) => {
    const headers = { 'Content-Type': 'application/json' }
    if (token) headers.Authorization = `Bearer ${token}`
    if (body !== undefined && !chunked) headers['Content-Length'] = Buffer.byteLength(body)
    if (chunked) headers['Transfer-Encoding'] = 'chunked'
    const req = http.request({ host: '127.0.0.1', port, path, method: 'POST', agent, headers }, (res) => {
      let text = ''
      res.on('data', (d) => (text += d))
      res.on('end', () => resolve({ status: res.status ?? res.statusCode, headers: res.headers, body: text }))
      res.on('error', (e) => resolve({ error: e.code ?? String(e) }))
    })
    req.on('error', (e) => resolve({ error: e.code ?? String(e) }))
    req.setTimeout(timeoutMs, () => req.destroy(Object.assign(new Error('no answer'), { code: `no answer in ${timeoutMs} ms` })))
    if (body !== undefined) {
      // Sent without waiting for an answer, as Node's client does.
      if (chunked) for (let at = 0; at < body.length; at += MIB) req.write(body.slice(at, at + MIB))
      else req.write(body)
    }
    req.end()
  })
}

test('a kept-alive connection carries the next call after every refusal', async () => {
  const big = 'x'.repeat(3 * MIB)
  const small = JSON.stringify({ session_id: 'ra_1' })
  const cases = [
    ['no token, body unread', '/tools/get_context', { body: small }, 401],
    ['wrong token, body unread', '/tools/get_context', { token: 'wrong', body: small }, 401],
    ['no token on the assistant', '/ollama/chat', { body: small }, 401],
    ['no token, long body unread', '/tools/get_context', { body: big }, 401],
    ['no token, chunked body unread', '/tools/set_context', { body: small, chunked: true }, 401],
    ['a message past the limit', '/message?sessionId=x', { token: TOKEN, body: big }, 413],
    ['a tool body past the limit', '/tools/set_context', { token: TOKEN, body: big }, 413],
    ['a chunked tool body past the limit', '/tools/set_context', { token: TOKEN, body: big, chunked: true }, 413],
    ['a chat body past the limit', '/ollama/chat', { token: TOKEN, body: big }, 413],
  ]
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 })
  try {
    for (const [what, path, init, status] of cases) {
      const refused = await request(agent, path, init)
      assert.equal(refused.status, status, `${what}: ${JSON.stringify(refused)}`)
      // An answer after which the connection ends says so.
      if (refused.headers.connection === 'close') assert.equal(refused.headers['keep-alive'], undefined, what)
      const next = await request(agent, '/tools/get_context', { token: TOKEN, body: '{}' })
      assert.equal(next.error, undefined, `${what}: the next call failed with ${next.error}`)
      assert.equal(next.status, 200, `${what}: the next call was answered ${next.status} ${next.body}`)
      assert.ok(JSON.parse(next.body).note, what)
    }
  } finally {
    agent.destroy()
  }
})

// A raw connection: writes `head` and `body`, and gathers what comes back
// until the server ends the connection (or `ms` pass).
function raw(head, body, ms = 10000) {
  return new Promise((resolve) => {
    const started = performance.now()
    const s = net.connect(port, '127.0.0.1')
    let text = ''
    let firstAt = null
    const done = (how) => {
      clearTimeout(timer)
      s.destroy()
      resolve({ text, how, firstMs: firstAt === null ? null : firstAt - started })
    }
    const timer = setTimeout(() => done('timeout'), ms)
    s.on('data', (d) => {
      if (firstAt === null) firstAt = performance.now()
      text += d
    })
    s.on('end', () => done('end'))
    s.on('error', (e) => done(e.code))
    s.on('connect', () => {
      s.write(head)
      if (body) s.write(body)
    })
  })
}

const head = (path, extra) =>
  `POST ${path} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Type: application/json\r\n${extra}\r\n`

test('a Content-Length past the limit is refused at once, and the connection ends in order', async () => {
  for (const path of ['/message?sessionId=x', '/tools/set_context', '/ollama/chat']) {
    // Two bytes of a body announced at 3 MiB.
    const got = await raw(head(path, `Authorization: Bearer ${TOKEN}\r\nContent-Length: ${3 * MIB}\r\n`), 'ab')
    assert.match(got.text, /^HTTP\/1\.1 413 /, path)
    assert.match(got.text, /\r\nConnection: close\r\n/i, path)
    assert.doesNotMatch(got.text, /\r\nKeep-Alive:/i, path)
    // Well before the read time-out of five seconds.
    assert.ok(got.firstMs < 3000, `${path}: the 413 came after ${got.firstMs} ms`)
    assert.equal(got.how, 'end', path)
  }
})

test('a refused long body sent whole is answered before the connection ends, never reset', async () => {
  const body = 'y'.repeat(4 * MIB)
  const cases = [
    ['/tools/get_context', `Content-Length: ${body.length}\r\n`, 401],
    ['/tools/set_context', `Authorization: Bearer ${TOKEN}\r\nContent-Length: ${body.length}\r\n`, 413],
  ]
  for (const [path, extra, status] of cases) {
    const got = await raw(head(path, extra), body)
    assert.match(got.text, new RegExp(`^HTTP/1\\.1 ${status} `), `${path}: ${got.text.slice(0, 200)} (${got.how})`)
    assert.match(got.text, /\r\nConnection: close\r\n/i, path)
    assert.equal(got.how, 'end', `${path}: the connection ended with ${got.how}`)
  }
})

test('a client that never stops sending after its refusal is closed within a bounded time', async () => {
  const got = await new Promise((resolve) => {
    const started = performance.now()
    // Half-open: the client goes on sending after the server's end.
    const s = net.connect({ port, host: '127.0.0.1', allowHalfOpen: true })
    let text = ''
    let closedAt = null
    const filler = Buffer.alloc(64 * 1024, 'w')
    let timer
    const done = () => {
      clearInterval(timer)
      closedAt ??= performance.now() - started
      resolve({ text, closedAt })
    }
    s.on('data', (d) => (text += d))
    s.on('close', done)
    s.on('error', () => {})
    setTimeout(() => s.destroy(), 30000)
    s.on('connect', () => {
      s.write(head('/tools/set_context', `Authorization: Bearer ${TOKEN}\r\nContent-Length: ${1 << 30}\r\n`))
      timer = setInterval(() => {
        if (!s.destroyed && s.writableLength < MIB) s.write(filler)
      }, 5)
    })
  })
  assert.match(got.text, /^HTTP\/1\.1 413 /, got.text.slice(0, 200))
  assert.ok(got.closedAt < 15000, `still open after ${got.closedAt} ms`)
})

test('a request pipelined behind a refused one is answered in its turn', async () => {
  const body = '{"session_id":"ra_1"}'
  const refused = head('/tools/set_context', `Content-Length: ${body.length}\r\n`) + body
  const next = `GET /openapi.json?token=${TOKEN} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n\r\n`
  const got = await raw(refused + next)
  assert.match(got.text, /^HTTP\/1\.1 401 /, got.text.slice(0, 200))
  const second = got.text.indexOf('HTTP/1.1 ', 1)
  assert.ok(second > 0, got.text.slice(0, 300))
  assert.match(got.text.slice(second), /^HTTP\/1\.1 200 [^]*"openapi"/, got.text.slice(second, second + 200))
  assert.equal(got.how, 'end')
})

test('idle and slow connections leave an authorised call answered', { timeout: 120000 }, async () => {
  const held = []
  const open = () =>
    new Promise((resolve) => {
      const s = net.connect(port, '127.0.0.1', () => resolve(s))
      s.on('error', () => resolve(s))
      held.push(s)
    })
  try {
    for (let i = 0; i < 1000; i += 100) await Promise.all(Array.from({ length: 100 }, open))
    const slow = await Promise.all(Array.from({ length: 100 }, open))
    // A byte of a request head now and then, never the whole head.
    const drip = setInterval(() => {
      for (const s of slow) if (!s.destroyed) s.write('G')
    }, 1000)
    try {
      await new Promise((r) => setTimeout(r, 500))
      const agent = new http.Agent({ keepAlive: false })
      const start = performance.now()
      const got = await request(agent, '/tools/list_sessions', { token: TOKEN, body: '{}', timeoutMs: 10000 })
      const ms = performance.now() - start
      assert.equal(got.status, 200, JSON.stringify(got))
      // The gate answers this in milliseconds; without it every worker
      // waits on an idle connection for seconds.
      assert.ok(ms < 1500, `answered after ${ms.toFixed(0)} ms`)
    } finally {
      clearInterval(drip)
    }
  } finally {
    for (const s of held) s.destroy()
  }
})

test('the bridge holds a chunked body to its cap as it arrives', { timeout: 120000 }, async () => {
  const bridge = await startSablemoor()
  try {
    const total = 300 * MIB
    const got = await new Promise((resolve) => {
      const s = net.connect(bridge.port, '127.0.0.1')
      let text = ''
      let sent = 0
      const chunk = Buffer.from(`100000\r\n${'z'.repeat(MIB)}\r\n`)
      const pump = () => {
        while (sent < total && text === '') {
          sent += MIB
          if (!s.write(chunk)) return s.once('drain', pump)
        }
      }
      s.on('data', (d) => (text += d))
      s.on('close', () => resolve({ text, sent }))
      s.on('error', () => {})
      s.on('connect', () => {
        s.write(`POST /ipc/ra_get_tree HTTP/1.1\r\nHost: 127.0.0.1:${bridge.port}\r\nAuthorization: Bearer ${bridge.token}\r\n` +
          'Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n')
        pump()
      })
    })
    assert.match(got.text, /^HTTP\/1\.1 413 /, got.text.slice(0, 200))
    assert.ok(got.sent < total, 'the whole body was taken')
    // The bridge still answers.
    assert.equal((await bridge.invoke('ra_get_tree', {})).status, 400)
  } finally {
    await bridge.stop()
  }
})
