// Workspace files, consent and Run All in a real browser with test mode on:
// a workspace loaded through the test control and saved again keeps only
// the keys it knows; Run All over two logs and a command asks consent for
// the command; the registry of test controls lists and refuses by id; a
// workspace loaded by the page becomes the batch of an agent server started
// afterwards, whose batch search lands in the tree of every loaded row.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, writeFileSync, readFileSync, copyFileSync } from 'node:fs'
import { join } from 'node:path'
import { freePort, startSablemoor } from './harness.mjs'
import { browserFixture } from './browser.mjs'

let dir
const fx = browserFixture({
  testToken: 'ui-workspace-token',
  setup: async ({ app }) => {
    // Inside the program's temporary folder, which it reads from without a pick.
    dir = mkdtempSync(join(app.home, 'tmp', 'ws-page-'))
    writeFileSync(join(dir, 'a.log'), 'INFO a\nERROR alpha\n')
    writeFileSync(join(dir, 'b.log'), 'ERROR beta\nERROR gamma\n')
    const meta = await app.call('open_file', { path: join(dir, 'a.log') })
    const sessionId = await app.call('ra_create_session', { fileId: meta.fileId })
    await app.call('ra_add_node', { sessionId, parentId: 'root', pattern: 'ERROR (\\w+)', replacement: '$1', searchType: 'pcre2' })
    await app.call('ra_save', { sessionId, filePath: join(dir, 'errors.tvfilter'), stripAiNodes: false })
    // A filter file belongs to one open session: the rows get the filter
    // in files of their own, and this session lets go of the first.
    await app.call('ra_remove_session', { sessionId })
    for (const row of ['a', 'b', 'c']) copyFileSync(join(dir, 'errors.tvfilter'), join(dir, `errors-${row}.tvfilter`))
  },
})
const { skip } = fx

async function openPage() {
  const page = await fx.browser.newPage({ viewport: { width: 1400, height: 900 } })
  await page.goto(fx.app.url)
  await page.getByRole('heading', { name: 'My Workspace' }).waitFor()
  await page.waitForFunction(() => !!window.__tarnvaleTest__)
  return page
}
const control = (page, id, value) => page.evaluate(([i, v]) => window.__tarnvaleTest__.controls.invoke(i, v), [id, value])
const rowCount = (page) => page.evaluate(() => window.__tarnvaleTest__.fileSession.state.rows.length)

test('a workspace loaded and saved again keeps its rows and drops unknown keys', { skip, timeout: 60000 }, async () => {
  const path = join(dir, 'round.tvworkspace')
  writeFileSync(path, JSON.stringify({
    version: 1, activeWorkspace: 0, note: 'dropped',
    entries: [
      { sourceType: 'file', sourceFilePath: 'a.log', sessionFilePath: 'errors.tvfilter', colour: 'red', autoRun: false },
      { sourceFilePath: join(dir, 'b.log'), enabled: false, openByDefault: false },
      { sourceType: 'command', sourceCommand: '   ' },
    ],
  }))
  const page = await openPage()
  try {
    await control(page, 'app.openBatch', path)
    await page.waitForFunction(() => window.__tarnvaleTest__.fileSession.state.rows.length === 2)
    await control(page, 'app.saveBatch')
    await page.getByText('Workspace saved').first().waitFor()
    assert.equal(readFileSync(path, 'utf8'), `{
  "version": 2,
  "entries": [
    {
      "sourceType": "file",
      "sourceFilePath": "a.log",
      "sessionFilePath": "errors.tvfilter",
      "enabled": true,
      "openByDefault": true,
      "autoRun": false
    },
    {
      "sourceType": "file",
      "sourceFilePath": "b.log",
      "enabled": false,
      "openByDefault": false,
      "autoRun": false
    }
  ]
}`)
    // A version the program does not know leaves the rows as they were.
    const v3 = join(dir, 'v3.tvworkspace')
    writeFileSync(v3, '{"version":3,"entries":[]}')
    await control(page, 'app.openBatch', v3)
    await page.getByText('Unsupported batch workspace version: 3').first().waitFor()
    assert.equal(await rowCount(page), 2)
  } finally {
    await page.close()
  }
})

test('Run All over two logs and a command asks consent for the command and runs all three', { skip, timeout: 90000 }, async () => {
  const marker = join(dir, 'command-ran')
  const command = `printf 'ERROR from-command\\n'; echo x >> '${marker}'`
  const path = join(dir, 'three.tvworkspace')
  writeFileSync(path, JSON.stringify({
    version: 2,
    entries: [
      { sourceType: 'file', sourceFilePath: 'a.log', sessionFilePath: 'errors-a.tvfilter' },
      { sourceType: 'file', sourceFilePath: 'b.log', sessionFilePath: 'errors-b.tvfilter' },
      { sourceType: 'command', sourceCommand: command, sessionFilePath: 'errors-c.tvfilter' },
    ],
  }, null, 2))
  const page = await openPage()
  try {
    await control(page, 'app.openBatch', path)
    // Loading asks: the file is not trusted.
    const consent = page.locator('[data-test="consent-dialog"]')
    await consent.getByText('This workspace contains 1 shell command that will execute the moment you load it.', { exact: false }).waitFor()
    await consent.getByText(command).waitFor()
    await page.locator('[data-test="consent-once"]').click()
    await page.waitForFunction(() => window.__tarnvaleTest__.fileSession.state.rows.length === 3)
    // The load ends by showing the first row's tab.
    await page.locator('[data-test="analysis-screen"]').first().waitFor()
    await control(page, 'app.selectHomeTab')

    const run = async () => {
      await page.locator('[data-test="run-all"]').click()
      const dialog = page.locator('[data-test="run-all-dialog"]')
      await dialog.getByText('Run complete (3 session(s), 0 failed).').waitFor({ timeout: 30000 })
      const statuses = await dialog.locator('[data-test="run-all-row-status"]').allTextContents()
      assert.deepEqual(statuses, ['Completed', 'Completed', 'Completed'])
      assert.match(await dialog.locator('[data-test="run-all-summary"]').textContent(), /^3\/3 succeeded, 0 failed \| 4 results \| /)
      await page.keyboard.press('Escape')
      await dialog.waitFor({ state: 'hidden' })
    }
    await run()
    assert.equal(readFileSync(marker, 'utf8'), 'x\n')
    // "Allow once" covered one run: the next Run All asks again.
    const again = page.locator('[data-test="run-all"]').click()
    await consent.getByText(`Command workspace: [command] ${command}`).waitFor()
    await page.locator('[data-test="consent-cancel"]').click()
    await again
    await page.getByText(`User declined consent for: ${command}`).first().waitFor()
    assert.equal(readFileSync(marker, 'utf8'), 'x\n')
  } finally {
    await page.close()
  }
})

test('while Run All runs its control is listed as disabled and refuses with its text', { skip, timeout: 60000 }, async () => {
  const path = join(dir, 'slow.tvworkspace')
  writeFileSync(path, JSON.stringify({ version: 2, entries: [{ sourceType: 'command', sourceCommand: "sleep 1.5; echo 'ERROR slow'" }] }))
  const page = await openPage()
  try {
    await control(page, 'app.openBatch', path)
    await page.locator('[data-test="consent-once"]').click()
    await page.waitForFunction(() => window.__tarnvaleTest__.fileSession.state.rows.length === 1)
    await control(page, 'app.runAllWorkspaces')
    await page.waitForFunction(() => window.__tarnvaleTest__.controls.list().find((c) => c.id === 'app.runAllWorkspaces').disabled)
    await assert.rejects(control(page, 'app.runAllWorkspaces'),
      (e) => e.message.includes('invokeControl: control "app.runAllWorkspaces" is currently disabled'))
    await page.locator('[data-test="run-all-dialog"]').getByText('Run complete (1 session(s), 0 failed).').waitFor({ timeout: 30000 })
    assert.equal(await page.evaluate(() => window.__tarnvaleTest__.controls.list().find((c) => c.id === 'app.runAllWorkspaces').disabled), false)
  } finally {
    await page.close()
  }
})

test('without a test port the page registers nothing and loads no test chunk', { skip, timeout: 60000 }, async () => {
  const plain = await startSablemoor()
  const page = await fx.browser.newPage()
  const scripts = []
  page.on('request', (r) => scripts.push(new URL(r.url()).pathname))
  try {
    await page.goto(plain.url)
    await page.getByRole('heading', { name: 'My Workspace' }).waitFor()
    await page.waitForLoadState('networkidle')
    assert.deepEqual(await page.evaluate(() => ['__tarnvaleTest__', '__tarnvaleErrors', 'snapdom'].map((k) => k in window)), [false, false, false])
    assert.equal(scripts.some((p) => /\/assets\/install-/.test(p)), false, scripts.join(' '))
    assert.ok(scripts.some((p) => /\/assets\/index-.*\.js$/.test(p)), scripts.join(' '))
  } finally {
    await page.close()
    await plain.stop()
  }
})

test('test controls are listed by id, and an unknown or closed one is refused with its text', { skip, timeout: 60000 }, async () => {
  const page = await openPage()
  try {
    const list = await page.evaluate(() => window.__tarnvaleTest__.controls.list())
    const ids = list.map((c) => c.id)
    assert.deepEqual(ids, [...ids].sort())
    assert.deepEqual(list.find((c) => c.id === 'app.runAllWorkspaces'), { id: 'app.runAllWorkspaces', label: 'Run all workspaces', kind: 'button', disabled: false })
    assert.equal(ids.includes('newWorkspace.close'), false)
    const unknown = (id) => `invokeControl: no control registered with id "${id}" (call listControls() to see what's currently available)`
    await assert.rejects(control(page, 'no.such.control'), (e) => e.message.includes(unknown('no.such.control')))
    await assert.rejects(control(page, 'newWorkspace.close'), (e) => e.message.includes(unknown('newWorkspace.close')))
    await control(page, 'app.newWorkspace')
    await page.getByRole('dialog', { name: 'New Session' }).waitFor()
    await page.waitForFunction(() => window.__tarnvaleTest__.controls.list().some((c) => c.id === 'newWorkspace.close'))
    await control(page, 'newWorkspace.close')
    await page.getByRole('dialog', { name: 'New Session' }).waitFor({ state: 'hidden' })
    assert.deepEqual(await page.evaluate(() => window.__tarnvaleErrors), [])
    // The test object reaches the row store and the preferences; the capture
    // function turns an element into an image.
    assert.deepEqual(await page.evaluate(() => [Array.isArray(window.__tarnvaleTest__.fileSession.state.rows),
      typeof window.__tarnvaleTest__.preferences.prefs, typeof window.__tarnvaleTest__.savePreferencesNow]), [true, 'object', 'function'])
    const png = await page.evaluate(async () => (await window.snapdom.toPng(document.querySelector('h2'))).src.slice(0, 22))
    assert.equal(png, 'data:image/png;base64,')
  } finally {
    await page.close()
  }
})

async function agent(port, token, name, args) {
  const res = await fetch(`http://127.0.0.1:${port}/tools/${name}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(args),
  })
  assert.equal(res.status, 200, `${name}: ${await res.clone().text()}`)
  const body = await res.json()
  return typeof body.result === 'string' ? body.result : body
}

test('the page loads a workspace of two logs and an agent lists and extends the batch', { skip, timeout: 90000 }, async () => {
  const path = join(dir, 'agent.tvworkspace')
  writeFileSync(path, JSON.stringify({ version: 2, entries: [
    { sourceFilePath: 'a.log' }, { sourceFilePath: join(dir, 'b.log') }, { sourceFilePath: 'gone.log' },
  ] }))
  const page = await openPage()
  try {
    await control(page, 'app.openBatch', path)
    await page.waitForFunction(() => window.__tarnvaleTest__.fileSession.state.rows.length === 3)
    const sessions = await page.evaluate(() => window.__tarnvaleTest__.fileSession.state.rows.map((r) => r.sessionId))

    const port = await freePort()
    await fx.app.call('mcp_start', { port })
    const token = (await fx.app.call('mcp_status')).token
    await fx.app.call('mcp_set_llm_history_enabled', { enabled: false })
    const listed = await agent(port, token, 'list_batch_workspaces', {})
    assert.deepEqual(listed, {
      batch_path: path,
      workspaces: [
        { file_path: join(dir, 'a.log'), name: 'a.log', session_id: sessions[0], status: 'loaded' },
        { file_path: join(dir, 'b.log'), name: 'b.log', session_id: sessions[1], status: 'loaded' },
        { file_path: join(dir, 'gone.log'), name: 'gone.log', session_id: null, status: 'failed' },
      ],
    })

    const added = await agent(port, token, 'add_search_to_batch', { parent_id: 'root', pattern: 'ERROR (\\w+)' })
    assert.deepEqual(Object.keys(added.node_map).sort(), ['a.log', 'b.log'])
    assert.deepEqual(added.errors, [])
    for (const [i, name] of [[0, 'a.log'], [1, 'b.log']]) {
      const tree = JSON.stringify(await fx.app.call('ra_get_tree', { sessionId: sessions[i] }))
      assert.ok(tree.includes(`"${added.node_map[name]}"`) && tree.includes('ERROR (\\\\w+)'), `${name}: ${tree}`)
    }
  } finally {
    await fx.app.call('mcp_stop').catch(() => {})
    await page.close()
  }
})
