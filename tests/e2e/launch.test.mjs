// Start-up as a user sees it: the lines a normal start writes, the launch
// configuration of a preloaded session, test mode's port rule, and MCP
// server mode that cannot bind its port.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import net from 'node:net'
import { setTimeout as sleep } from 'node:timers/promises'
import { startSablemoor, runSablemoor } from './harness.mjs'

test('a normal start prints the address and no test-mode or MCP line', async () => {
  const app = await startSablemoor()
  try {
    assert.match(app.stdout, /^Sablemoor interface: http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]{64}\n$/)
    assert.doesNotMatch(app.stderr, /\[test-mode\]|\[MCP\]/)
  } finally {
    await app.stop()
  }
})

test('SABLEMOOR_BRIDGE_PORT chooses the port', async () => {
  const probe = await startSablemoor()
  const port = probe.port
  await probe.stop()
  const app = await startSablemoor({ env: { SABLEMOOR_BRIDGE_PORT: String(port) } })
  try {
    assert.equal(app.port, port)
  } finally {
    await app.stop()
  }
})

test('a start that cannot build the application ends with code 101', async () => {
  const cases = [
    [{ SABLEMOOR_SHELL: 'gtk' }, 'SABLEMOOR_SHELL must be window, headless or none, not "gtk"'],
    [{ SABLEMOOR_SHELL: 'window', DISPLAY: '', WAYLAND_DISPLAY: '' }, 'cannot open the display for the window'],
    [{ SABLEMOOR_SHELL: 'headless', SABLEMOOR_CHROMIUM: '/nonexistent/chromium' },
      'SABLEMOOR_CHROMIUM names /nonexistent/chromium, which is not an executable'],
    [{ SABLEMOOR_BRIDGE_PORT: '70000' }, 'SABLEMOOR_BRIDGE_PORT must be a port number, not "70000"'],
  ]
  for (const [env, message] of cases) {
    const r = await runSablemoor([], { env })
    assert.equal(r.code, 101, message)
    assert.ok(r.stderr.includes(`[Sablemoor] running the application failed: ${message}\n`), r.stderr)
    assert.equal(r.stdout, '')
  }
})

test('test mode: banner, relaxed policy and test_mode_status', async () => {
  const app = await startSablemoor({ args: ['-enable_test_mode=9000'] })
  try {
    const lines = app.stderr.split('\n')
    assert.equal(lines[0], '[test-mode] ENABLED — automation MCP on http://127.0.0.1:9000/mcp (WS 9001). Launch without -enable_test_mode to run normally.')
    assert.equal(lines[1], "[test-mode] CSP script-src relaxed with 'unsafe-eval' for the automation bridge (this process only)")
    assert.equal(await app.call('test_mode_status'), 9000)
    assert.equal((await app.call('get_launch_config')).testModePort, 9000)
    const csp = (await app.fetch('/')).headers.get('content-security-policy')
    assert.match(csp, /; script-src 'unsafe-eval' 'self' 'sha256-/)
  } finally {
    await app.stop()
  }
})

test('test-mode port values that are refused', async () => {
  const cases = [
    ['-enable_test_mode=0', '0 is not a usable port (1-65533)'],
    ['-enable_test_mode=65534', '65534 is not a usable port (1-65533)'],
    ['--enable_test_mode=4294967295', '4294967295 is not a usable port (1-65533)'],
    ['-enable_test_mode=4294967296', '"4294967296" is not a port number'],
    ['-enable_test_mode=80x', '"80x" is not a port number'],
    ['-enable_test_mode=+', '"+" is not a port number'],
    ['-enable_test_mode=   ', '-enable_test_mode= needs a port number'],
  ]
  for (const [arg, message] of cases) {
    const r = await runSablemoor([arg])
    assert.equal(r.code, 1, arg)
    assert.ok(r.stderr.startsWith(`Error: -enable_test_mode: ${message}\n`), `${arg}: ${r.stderr}`)
    assert.equal(r.stdout, '', arg)
  }
})

test('MCP server mode on a taken port ends with 1 and the bind error', async () => {
  const blocker = net.createServer()
  await new Promise((r) => blocker.listen(0, '127.0.0.1', r))
  const { port } = blocker.address()
  const app = await startSablemoor({ args: ['--mcp', '--port', String(port)], env: { TARNVALE_MCP_TOKEN: 'tok' } })
  try {
    const end = await Promise.race([app.exited, sleep(20000, null, { ref: false })])
    assert.ok(end, `the process still runs after the failed bind:\n${app.stderr}`)
    assert.deepEqual(end, { code: 1, signal: null })
    assert.ok(app.stderr.includes('[MCP] bind failed: Address already in use (os error 98)\n'), app.stderr)
    assert.ok(app.stderr.endsWith(`[MCP] failed to start: could not listen on 127.0.0.1:${port}: Address already in use (os error 98)\n` +
      '[Sablemoor] MCP server mode ends: its agent server could not start\n'), app.stderr)
    assert.doesNotMatch(app.stdout, /Bearer token/)
  } finally {
    await app.stop()
    await new Promise((r) => blocker.close(r))
  }
})
