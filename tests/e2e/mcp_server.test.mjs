// The agent server against a real process: MCP server mode with its banner
// and console lines, the event stream's first bytes and its checks, a taken
// port, and start and stop through the interface's commands.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import net from 'node:net'
import http from 'node:http'
import { freePort, startSablemoor, until } from './harness.mjs'

const UUID = '[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}'

// One GET on a connection of its own. With `firstEvent`, reads the stream
// until its first event and leaves the response open (`close()` ends it).
function get(port, path, headers = {}, { firstEvent = false } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path, headers, agent: false }, (res) => {
      let body = ''
      res.setEncoding('utf8')
      res.on('data', (d) => {
        body += d
        if (firstEvent && body.includes('\n\n')) resolve({ status: res.statusCode, headers: res.headers, body, close: () => req.destroy(), ended: new Promise((r) => res.on('close', r)) })
      })
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }))
    })
    req.on('error', reject)
    req.end()
  })
}

test('MCP server mode prints the banner, serves the stream and checks every request', async () => {
  const port = await freePort()
  const app = await startSablemoor({ args: ['--mcp', '--port', String(port)], env: { TARNVALE_MCP_TOKEN: '  e2e+token ' } })
  try {
    await until(() => app.stderr.includes(`[MCP] server started at http://127.0.0.1:${port}/sse\n`), 'the start line')
    assert.ok(app.stdout.includes('Bearer token e2e+token\n'), app.stdout)
    assert.ok(app.stdout.includes(`MCP (SSE)    http://localhost:${port}/sse?token=e2e%2Btoken\n`), app.stdout)
    assert.ok(app.stdout.includes('\nPress Ctrl-C to stop.\n'))

    const stream = await get(port, '/sse?token=e2e%2Btoken', {}, { firstEvent: true })
    assert.equal(stream.status, 200)
    assert.equal(stream.headers['content-type'], 'text/event-stream')
    const m = new RegExp(`^event: endpoint\\ndata: /message\\?sessionId=(${UUID})&token=e2e%2Btoken\\n\\n$`).exec(stream.body)
    assert.ok(m, JSON.stringify(stream.body))
    const id = m[1]
    await until(() => app.stderr.includes(`[MCP] client connected: ${id}\n`), 'the connect line')

    assert.equal((await get(port, '/sse')).status, 401)
    assert.equal((await get(port, '/sse?token=e2e+token')).status, 401, 'an unescaped + is a blank')
    assert.equal((await get(port, '/nowhere', { Authorization: 'Bearer e2e+token' })).status, 404)
    assert.equal((await get(port, '/nowhere', { Authorization: 'Bearer e2e+token', Host: `evil.example:${port}` })).status, 403)
    assert.equal((await get(port, '/nowhere', { Authorization: 'Bearer e2e+token', Origin: 'https://evil.example' })).status, 403)

    stream.close()
    await until(() => app.stderr.includes(`[MCP] client disconnected: ${id}\n`), 'the disconnect line')
    await new Promise((r) => setTimeout(r, 300))
    assert.equal(app.stderr.split(`[MCP] client disconnected: ${id}\n`).length, 2, 'exactly one disconnect line')
    assert.doesNotMatch(app.stderr, /e2e\+token|e2e%2Btoken/, 'no request target or token is logged')
  } finally {
    await app.stop()
  }
})

test('MCP server mode on a taken port says why and serves nothing', async () => {
  const blocker = net.createServer()
  await new Promise((r) => blocker.listen(0, '127.0.0.1', r))
  const { port } = blocker.address()
  const app = await startSablemoor({ args: ['--mcp', '--port', String(port)], env: { TARNVALE_MCP_TOKEN: 'tok' } })
  try {
    await until(() => app.stderr.includes('[MCP] failed to start: '), 'the failure line')
    assert.ok(app.stderr.includes(`[MCP] failed to start: could not listen on 127.0.0.1:${port}: Address already in use (os error 98)\n`), app.stderr)
    assert.doesNotMatch(app.stderr, /server started at/)
    assert.doesNotMatch(app.stdout, /Bearer token/)
  } finally {
    await app.stop()
    await new Promise((r) => blocker.close(r))
  }
})

test('mcp_start, mcp_status and mcp_stop with a stream open', async () => {
  // No session bus: the minted token goes to the file store, not a keyring.
  const app = await startSablemoor({ env: { DBUS_SESSION_BUS_ADDRESS: '' } })
  try {
    const port = await freePort()
    const address = await app.call('mcp_start', { port })
    const token = (await app.call('mcp_status')).token
    assert.match(token, /^[A-Za-z0-9_-]{43}$/)
    assert.equal(address, `http://127.0.0.1:${port}/sse?token=${token}`)
    assert.equal((await app.invoke('mcp_start', { port })).body.error, 'MCP server already running')

    const stream = await get(port, '/sse', { Authorization: `Bearer ${token}` }, { firstEvent: true })
    assert.match(stream.body, new RegExp(`^event: endpoint\\ndata: /message\\?sessionId=${UUID}\\n\\n$`))
    await until(() => app.stderr.includes('[MCP] client connected: '), 'the connect line')
    const status = await app.call('mcp_status')
    assert.equal(status.clients, 1)

    const t0 = Date.now()
    assert.equal(await app.call('mcp_stop'), null)
    assert.ok(Date.now() - t0 < 2500, `stop took ${Date.now() - t0} ms`)
    await stream.ended
    assert.deepEqual(await app.call('mcp_status'), { running: false })
    assert.equal((await app.invoke('mcp_stop')).body.error, 'MCP server is not running')

    // The port is free again at once.
    assert.equal(await app.call('mcp_start', { port }), address, app.stderr)
    assert.equal(await app.call('mcp_stop'), null)
  } finally {
    await app.stop()
  }
})

test('a quiet stream writes a keep-alive comment after 15 seconds', async () => {
  const port = await freePort()
  const app = await startSablemoor({ args: ['--mcp', '--port', String(port)], env: { TARNVALE_MCP_TOKEN: 'quiet' } })
  try {
    await until(() => app.stderr.includes('[MCP] server started at '), 'the start line')
    const stream = await new Promise((resolve, reject) => {
      const req = http.request({ host: '127.0.0.1', port, path: '/sse', headers: { Authorization: 'Bearer quiet' }, agent: false }, (res) => {
        res.setEncoding('utf8')
        const s = { text: '', opened: Date.now(), keptAlive: null, close: () => req.destroy() }
        res.on('data', (d) => {
          s.text += d
          if (s.keptAlive === null && s.text.endsWith('\n\n:\n\n')) s.keptAlive = Date.now()
        })
        resolve(s)
      })
      req.on('error', reject)
      req.end()
    })
    await until(() => stream.keptAlive !== null, 'the keep-alive comment', 20000)
    const after = stream.keptAlive - stream.opened
    assert.ok(after >= 14500 && after < 17000, `keep-alive after ${after} ms`)
    assert.match(stream.text, /^event: endpoint\ndata: \/message\?sessionId=[0-9a-f-]{36}\n\n:\n\n$/)
    stream.close()
  } finally {
    await app.stop()
  }
})
