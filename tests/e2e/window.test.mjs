// The window under a virtual X display: a WebKitGTK window of 1400 by 900
// that shows the first screen, photographed through the automation bridge.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync, readFileSync, existsSync, mkdtempSync, chmodSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { buildDir, settled } from './harness.mjs'
import { startAutomated } from './automation.mjs'
import { hasXvfb, startVirtualDisplay } from './display.mjs'

// A stand-in for the desktop's opener that notes what it was asked to open.
const fakeBin = mkdtempSync(join(tmpdir(), 'sablemoor-opener-'))
const opened = join(fakeBin, 'opened.txt')
writeFileSync(join(fakeBin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`)
chmodSync(join(fakeBin, 'xdg-open'), 0o755)

const skip = hasXvfb() ? false : 'Xvfb is not installed'
let xvfb
let display
let app

before(async () => {
  if (skip) return
  xvfb = await startVirtualDisplay()
  display = xvfb.display
  app = await startAutomated({
    shell: 'window',
    env: { DISPLAY: display, WAYLAND_DISPLAY: '', PATH: `${fakeBin}:${process.env.PATH}` },
  })
  await app.waitForPage()
})

after(async () => {
  await app?.stop()
  xvfb?.stop()
  rmSync(fakeBin, { recursive: true, force: true })
})

test('the window opens at 1400 by 900 and shows the home tab', { skip }, async () => {
  const page = await app.tool('eval_script', {
    script: `({ title: document.title, width: innerWidth, height: innerHeight,
               home: document.querySelector('[data-test="home-tab"]')?.innerText ?? '',
               errors: window.__tarnvaleErrors })`,
  })
  assert.equal(page.isError, false)
  assert.equal(page.value.title, 'Sablemoor')
  assert.equal(page.value.width, 1400)
  assert.equal(page.value.height, 900)
  assert.match(page.value.home, /My Workspace/)
  assert.deepEqual(page.value.errors, [])

  const shot = await app.tool('screenshot')
  assert.equal(shot.isError, false)
  assert.equal(shot.content.mimeType, 'image/png')
  const png = Buffer.from(shot.content.data, 'base64')
  const shotDir = mkdtempSync(join(tmpdir(), 'sablemoor-window-shot-'))
  writeFileSync(join(shotDir, 'home-window.png'), png)
  console.log(`[window] screenshot of the home tab in ${shotDir}`)
  assert.equal(png.subarray(1, 4).toString(), 'PNG')
  assert.equal(png.readUInt32BE(16), 1400)
  assert.equal(png.readUInt32BE(20), 900)
  const dir = join(buildDir, 'e2e-artifacts')
  mkdirSync(dir, { recursive: true })
  writeFileSync(join(dir, 'window.png'), png)

  // The window's X11 geometry agrees, and its title is the product's.
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' })
  assert.match(tree, /"Sablemoor": \("sablemoor" "Sablemoor"\)\s+1400x900\+/)
})

test('while the window runs the GTK clipboard takes text', { skip }, async () => {
  const r = await app.tool('invoke_command', { name: 'write_clipboard_text', args: { text: 'copied from a test' } })
  assert.equal(r.isError, false, JSON.stringify(r.value))
})

test('links off the app origin go to the desktop opener and the page stays', { skip }, async () => {
  const origin = (await app.tool('eval_script', { script: 'location.origin' })).value
  await app.tool('eval_script', { script: "window.open('https://example.org/opened-by-window-open'); 1" })
  await app.tool('eval_script', {
    script: "setTimeout(() => location.assign('https://example.org/assigned'), 0); 1",
  })
  const lines = await settled(() => (existsSync(opened) ? readFileSync(opened, 'utf8').trim().split('\n') : []), (l) => l.length >= 2)
  assert.deepEqual(lines.sort(), ['https://example.org/assigned', 'https://example.org/opened-by-window-open'])
  // A scheme the opener must not see is dropped.
  await app.tool('eval_script', { script: "setTimeout(() => location.assign('file:///etc/passwd'), 0); 1" })
  const still = await app.tool('eval_script', { script: 'location.origin' })
  assert.deepEqual(still, { isError: false, value: origin })
  assert.equal(readFileSync(opened, 'utf8').includes('file:'), false)
})

// The id of the top-level window with this title, or null.
function windowId(title = 'Sablemoor') {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' })
  const quoted = JSON.stringify(title).replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
  const m = new RegExp(`^\\s*(0x[0-9a-f]+) ${quoted}: \\("sablemoor" "Sablemoor"\\)`, 'm').exec(tree)
  return m ? m[1] : null
}

function x11On(id, ...args) {
  const script = join(import.meta.dirname ?? new URL('.', import.meta.url).pathname, 'x11_window.py')
  execFileSync('python3', [script, id, ...args], { env: { ...process.env, DISPLAY: display } })
}
const x11 = (...args) => x11On(windowId(), ...args)
const askToClose = () => x11('close')


const hasPython = (() => {
  try {
    execFileSync('python3', ['-c', 'import ctypes'])
    return true
  } catch {
    return false
  }
})()

test('the window keeps at least 800 by 600', { skip: skip || (!hasPython && 'python3 is not installed') }, async () => {
  const size = async () => (await app.tool('eval_script', { script: '[innerWidth, innerHeight]' })).value
  const settle = (want) => settled(size, (got) => got[0] === want[0] && got[1] === want[1])
  x11('resize', '500', '400')
  assert.deepEqual(await settle([800, 600]), [800, 600])
  x11('resize', '1000', '700')
  assert.deepEqual(await settle([1000, 700]), [1000, 700])
  x11('resize', '1400', '900')
  assert.deepEqual(await settle([1400, 900]), [1400, 900])
})

test('the dialog calls open native GTK file dialogs; a dismissed one answers null', { skip: skip || (!hasPython && 'python3 is not installed') }, async () => {
  for (const [call, title] of [['dialog_open', 'Pick a log'], ['dialog_save', 'Save the report']]) {
    await app.tool('eval_script', {
      script: `window.__dialog = fetch('/shell/${call}', { method: 'POST',
        headers: { Authorization: 'Bearer ' + new URLSearchParams(location.hash.slice(1)).get('token') },
        body: JSON.stringify({ title: '${title}', defaultPath: '/tmp/report.html', filters: [{ name: 'Logs', extensions: ['log', 'txt'] }] }),
      }).then(async (r) => ({ status: r.status, body: await r.json() })); 1`,
    })
    const id = await settled(() => windowId(title), Boolean)
    assert.ok(id, `no dialog "${title}" appeared`)
    x11On(id, 'close')
    const answer = await app.tool('eval_script', { script: 'window.__dialog' })
    assert.deepEqual(answer, { isError: false, value: { status: 200, body: null } }, call)
  }
})

// Runs last: it ends the program.
test('the close request goes to the page: with an unsaved session it asks, and Discard & Quit ends with 0', { skip: skip || (!hasPython && 'python3 is not installed') }, async () => {
  // A session tab whose tree has an unsaved node.
  const log = join(fakeBin, 'close.log')
  writeFileSync(log, 'one\ntwo\n')
  const page = (script) => app.tool('eval_script', { script })
  await page("window.__tarnvaleTest__.controls.invoke('home.newSession'); 1")
  await page(`(async () => {
    for (const end = Date.now() + 30000; Date.now() < end && !document.querySelector('[data-test="new-session-path"]');) await new Promise((r) => setTimeout(r, 50))
    const input = document.querySelector('[data-test="new-session-path"]')
    input.value = ${JSON.stringify(log)}
    input.dispatchEvent(new Event('input'))
    document.querySelector('[data-test="create-session"]').click()
    for (const end = Date.now() + 30000; Date.now() < end && !document.querySelector('[data-test="analysis-screen"]');) await new Promise((r) => setTimeout(r, 50))
    return 1
  })()`)
  await page("window.__tarnvaleTest__.invoke('ra_add_node', { sessionId: 'ra_1', parentId: 'root', pattern: 'one', replacement: '', searchType: 'pcre2' })")
  askToClose()
  const text = await settled(async () => (await page("document.querySelector('[role=dialog]')?.innerText ?? ''")).value, (t) => t.includes('Save before quitting?'))
  assert.match(text, /1 session has unsaved filter changes\./)
  assert.match(text, /Save before quitting\?/)
  assert.ok(windowId(), 'the window stays open while the page asks')
  page("[...document.querySelectorAll('[role=dialog] button')].find((b) => b.innerText.includes('Discard & Quit')).click(); 1").catch(() => {})
  const ended = await Promise.race([
    app.exited,
    new Promise((r) => setTimeout(() => r('the process did not end'), 20000).unref()),
  ])
  assert.deepEqual(ended, { code: 0, signal: null })
})
