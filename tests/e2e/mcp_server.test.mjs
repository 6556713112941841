// The agent server against a real process: MCP server mode with its banner
// and console lines, the event stream's first bytes and its checks, a taken
// port, start and stop through the interface's commands, and a workspace
// file named on the command line served as the batch.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import net from 'node:net'
import http from 'node:http'
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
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

test('MCP server mode with a workspace file serves its logs as the batch, failed entries without a session', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'sablemoor-mcp-batch-'))
  mkdirSync(join(dir, 'logs'))
  writeFileSync(join(dir, 'a.log'), 'INFO a\nERROR alpha\n')
  writeFileSync(join(dir, 'logs', 'b.log'), 'ERROR beta\n')
  writeFileSync(join(dir, 'c.log'), 'ERROR gamma\n')
  // A filter file with one search, saved by another process.
  const maker = await startSablemoor()
  try {
    const meta = await maker.call('open_file', { path: join(dir, 'a.log') })
    const sessionId = await maker.call('ra_create_session', { fileId: meta.fileId })
    await maker.call('ra_add_node', { sessionId, parentId: 'root', pattern: 'saved (\\w+)', replacement: '$1', searchType: 'pcre2' })
    await maker.call('ra_save', { sessionId, filePath: join(dir, 'a.tvfilter'), stripAiNodes: false })
  } finally {
    await maker.stop()
  }
  const path = join(dir, 'two.tvbatch')
  writeFileSync(path, JSON.stringify({ version: 1, entries: [
    { sourceFilePath: 'a.log', sessionFilePath: 'a.tvfilter' }, { sourceType: 'file', sourceFilePath: 'logs/b.log' }, { sourceFilePath: 'gone.log' },
    { sourceFilePath: 'c.log', sessionFilePath: 'missing.tvfilter' }, { sourceType: 'command', sourceCommand: 'touch x' },
  ] }))
  const port = await freePort()
  const app = await startSablemoor({ args: ['--mcp', path, '--port', String(port)], env: { TARNVALE_MCP_TOKEN: 'batch' } })
  const tool = async (name, args) => {
    const res = await fetch(`http://127.0.0.1:${port}/tools/${name}`, {
      method: 'POST', headers: { Authorization: 'Bearer batch', 'Content-Type': 'application/json' }, body: JSON.stringify(args),
    })
    assert.equal(res.status, 200, name)
    return res.json()
  }
  try {
    await until(() => app.stderr.includes(`[MCP] server started at http://127.0.0.1:${port}/sse\n`), 'the start line')
    const listed = await tool('list_batch_workspaces', {})
    assert.equal(listed.batch_path, path)
    assert.deepEqual(listed.workspaces.map((w) => [w.name, w.file_path, w.status, typeof w.session_id]), [
      ['a.log', join(dir, 'a.log'), 'loaded', 'string'],
      ['b.log', join(dir, 'logs', 'b.log'), 'loaded', 'string'],
      ['gone.log', join(dir, 'gone.log'), 'failed', 'object'],
      ['c.log', join(dir, 'c.log'), 'failed', 'object'],
      ['[command] touch x', 'touch x', 'failed', 'object'],
    ])
    assert.ok(!existsSync(join(dir, 'x')), 'no command ran')
    const trees = await Promise.all(listed.workspaces.slice(0, 2).map((w) => tool('get_tree', { session_id: w.session_id })))
    assert.deepEqual(trees.map((t) => JSON.stringify(t).includes('saved (\\\\w+)')), [true, false], JSON.stringify(trees))
    const added = await tool('add_search_to_batch', { parent_id: 'root', pattern: 'ERROR (\\w+)' })
    assert.deepEqual([Object.keys(added.node_map).sort(), added.errors], [['a.log', 'b.log'], []])
  } finally {
    await app.stop()
    rmSync(dir, { recursive: true, force: true })
  }
})
