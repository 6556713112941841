// The bridge seen from outside: the served page and files, the checks on
// every bridge call, and a command answered through it.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync, readdirSync } from 'node:fs'
import { join } from 'node:path'
import { startSablemoor, repoRoot } from './harness.mjs'

let app
before(async () => {
  app = await startSablemoor()
})
after(async () => {
  await app?.stop()
})

test('the page, unknown paths and assets are served from the embedded files', async () => {
  const dist = join(repoRoot, 'ui', 'dist')
  const indexHtml = readFileSync(join(dist, 'index.html'))
  for (const path of ['/', '/index.html', '/no/such/page', '/assets/missing.js']) {
    const res = await app.fetch(path)
    assert.equal(res.status, 200, path)
    assert.match(res.headers.get('content-type'), /^text\/html/, path)
    assert.deepEqual(Buffer.from(await res.arrayBuffer()), indexHtml, path)
    const csp = res.headers.get('content-security-policy')
    assert.match(csp, /^default-src 'self'; script-src 'self' 'sha256-/, path)
    assert.match(csp, /frame-ancestors 'none'$/, path)
    assert.doesNotMatch(csp, /unsafe-eval/, path)
  }
  const assets = readdirSync(join(dist, 'assets'))
  assert.ok(assets.some((a) => a.endsWith('.js')))
  for (const name of assets) {
    const res = await app.fetch(`/assets/${name}`)
    assert.equal(res.status, 200, name)
    assert.deepEqual(Buffer.from(await res.arrayBuffer()), readFileSync(join(dist, 'assets', name)), name)
    assert.equal(res.headers.get('content-security-policy'), null, name)
  }
})

test('a bridge call needs the token, our Origin and our Host', async () => {
  const call = (headers) =>
    app.fetch('/ipc/get_launch_config', { method: 'POST', headers: { 'Content-Type': 'application/json', ...headers }, body: '{}' })
  const auth = { Authorization: `Bearer ${app.token}` }
  assert.equal((await call(auth)).status, 200)
  const noToken = await call({})
  assert.equal(noToken.status, 401)
  assert.deepEqual(await noToken.json(), { error: 'missing or invalid bridge token' })
  assert.equal((await call({ Authorization: `Bearer ${app.token.replace(/.$/, (c) => (c === '0' ? '1' : '0'))}` })).status, 401)
  const foreign = await call({ ...auth, Origin: 'http://attacker.example' })
  assert.equal(foreign.status, 403)
  assert.deepEqual(await foreign.json(), { error: 'foreign Origin' })
  assert.equal((await call({ ...auth, Origin: `http://localhost:${app.port}` })).status, 200)
  // fetch will not forge Host, so speak HTTP by hand for that one.
  const { request } = await import('node:http')
  const status = await new Promise((resolve, reject) => {
    const req = request(
      { host: '127.0.0.1', port: app.port, path: '/ipc/get_launch_config', method: 'POST',
        headers: { ...auth, Host: 'rebound.example', 'Content-Type': 'application/json', 'Content-Length': 2 } },
      (res) => {
        res.resume()
        resolve(res.statusCode)
      },
    )
    req.on('error', reject)
    req.end('{}')
  })
  assert.equal(status, 403)
})

test('get_launch_config answers the launch configuration in its key order', async () => {
  const { status, body } = await app.invoke('get_launch_config')
  assert.equal(status, 200)
  assert.deepEqual(Object.entries(body), Object.entries({
    headless: false, mode: 'normal', batchfile: null, logfile: null, session: null, reportDir: null,
    spillEnabled: null, spillDir: null, spillThreshold: null, mcpMode: false, mcpPort: 7447, testModePort: null,
  }))
  assert.equal(await app.call('test_mode_status'), null)
  assert.deepEqual(await app.invoke('no_such_command'), { status: 400, body: { error: 'Command no_such_command not found' } })
})

test('the event stream opens with the token only', async () => {
  assert.equal((await app.fetch('/ipc/events')).status, 401)
  const events = app.events()
  await events.ready
  events.close()
})

test('without a window the dialog calls answer a clear error', async () => {
  const res = await app.fetch('/shell/dialog_open', { method: 'POST', headers: app.headers(), body: '{"title":"Open log"}' })
  assert.equal(res.status, 400)
  assert.match((await res.json()).error, /no native file dialog is available/)
})
