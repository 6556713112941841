// Test mode end to end with headless Chromium as the page host: a test
// drives the page through the automation bridge.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { startAutomated } from './automation.mjs'
import { chromiumPath, launchChromium } from './browser.mjs'
import { settled } from './harness.mjs'

const skip = chromiumPath() ? false : 'chromium is not installed'
let app

before(async () => {
  if (skip) return
  app = await startAutomated({ shell: 'headless', env: { SABLEMOOR_CHROMIUM: chromiumPath() } })
  await app.waitForPage()
})
after(async () => {
  await app?.stop()
})

test('the page runs script, lists and invokes its controls, and commands answer', { skip }, async () => {
  const title = await app.tool('eval_script', { script: 'document.title' })
  assert.deepEqual(title, { isError: false, value: 'Sablemoor' })
  // The page's test object reaches the commands as the interface does.
  const viaPage = await app.tool('eval_script', { script: "window.__tarnvaleTest__.invoke('test_mode_status')" })
  assert.deepEqual(viaPage, { isError: false, value: app.port })
  const errors = await app.tool('eval_script', { script: 'window.__tarnvaleErrors' })
  assert.deepEqual(errors, { isError: false, value: [] })
  const thrown = await app.tool('eval_script', { script: "throw new Error('from the test')" })
  assert.deepEqual(thrown, { isError: true, value: 'from the test' })

  const controls = await app.tool('list_controls')
  assert.equal(controls.isError, false)
  assert.ok(controls.value.some((c) => c.id === 'launchConfig.reload' && c.kind === 'button' && c.disabled === false))
  assert.deepEqual(await app.tool('invoke_control', { id: 'launchConfig.reload' }), { isError: false, value: null })
  assert.deepEqual(await app.tool('invoke_control', { id: 'no.such' }), {
    isError: true,
    value: 'invokeControl: no control registered with id "no.such" (call listControls() to see what\'s currently available)',
  })

  const config = await app.tool('invoke_command', { name: 'get_launch_config' })
  assert.equal(config.isError, false)
  assert.equal(config.value.testModePort, app.port)
  assert.deepEqual(await app.tool('invoke_command', { name: 'nope' }), { isError: true, value: 'Command nope not found' })
  // Without a window there is nothing to photograph.
  assert.equal((await app.tool('screenshot')).isError, true)
})

test('the endpoint needs its token, our Host and speaks JSON-RPC', { skip }, async () => {
  assert.equal((await app.rpc('tools/list', {}, { token: 'wrong' })).status, 401)
  assert.equal((await app.rpc('tools/list', {}, { headers: { Origin: 'http://attacker.example' } })).status, 403)
  const init = await app.rpc('initialize', { protocolVersion: '2025-03-26' })
  assert.equal(init.body.result.protocolVersion, '2025-03-26')
  assert.deepEqual(init.body.result.capabilities, { tools: {} })
  const list = await app.rpc('tools/list', {})
  assert.deepEqual(
    list.body.result.tools.map((t) => t.name),
    ['invoke_command', 'eval_script', 'list_controls', 'invoke_control', 'screenshot', 'page_status'],
  )
  assert.equal((await app.rpc('bogus/method', {})).body.error.code, -32601)
  const res = await fetch(`http://127.0.0.1:${app.port}/mcp`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${app.token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ jsonrpc: '2.0', method: 'notifications/initialized' }),
  })
  assert.equal(res.status, 202)
})

test('without a given token the process writes one for this user only', { skip }, async () => {
  const own = await startAutomated({ shell: 'none', token: null })
  try {
    const line = await settled(() => /\[test-mode\] automation token written to (.+)\n/.exec(own.stderr), Boolean)
    assert.ok(line, own.stderr)
    assert.equal(line[1], join(own.home, `sablemoor-test-mode-${own.port}.token`))
    assert.equal(statSync(line[1]).mode & 0o777, 0o600)
    own.token = readFileSync(line[1], 'utf8').trim()
    assert.match(own.token, /^[0-9a-f]{64}$/)
    assert.doesNotMatch(own.stderr, new RegExp(own.token))
    const status = await own.tool('page_status')
    assert.deepEqual(status, { isError: false, value: { connected: false, title: '', href: '' } })
    assert.deepEqual(await own.tool('eval_script', { script: '1' }), {
      isError: true,
      value: 'no page is connected to the automation bridge',
    })
  } finally {
    await own.stop()
  }
})

test('a newer page takes the bridge over and the older one stays away', { skip }, async () => {
  await app.tool('eval_script', { script: "window.__who = 'first'" })
  const url = (await app.tool('eval_script', { script: 'location.href' })).value
  assert.match(url, /#token=[0-9a-f]{64}$/)
  const browser = await launchChromium()
  try {
    const page = await browser.newPage()
    await page.goto(url)
    await page.evaluate(() => (window.__who = 'second'))
    const who = await settled(async () => (await app.tool('eval_script', { script: 'window.__who ?? null' })).value, (w) => w === 'second')
    assert.equal(who, 'second')
    // The first page would come back after a second if it tried.
    await new Promise((r) => setTimeout(r, 1500))
    assert.equal((await app.tool('eval_script', { script: 'window.__who' })).value, 'second')
  } finally {
    await browser.close()
  }
})
