// A user's own files in the WebKitGTK window under a virtual X display: a
// workspace saved through the native save dialog into a folder of the
// user's opens again from Recent after a restart, and a typed filter path
// of an existing file is replaced only when the user agrees. The screens
// are photographed through the automation bridge.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync, readFileSync, existsSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { buildDir, settled } from './harness.mjs'
import { startAutomated } from './automation.mjs'
import { startVirtualDisplay } from './display.mjs'

const has = (cmd) => {
  try {
    execFileSync('sh', ['-c', cmd])
    return true
  } catch {
    return false
  }
}
const skip = !has('command -v Xvfb') ? 'Xvfb is not installed'
  : !has("python3 -c 'import ctypes'") ? 'python3 is not installed' : false

// The keyboard types lower-case letters, digits and "/.-_" only: the user's
// folder is named with those (and lies outside every trusted folder).
const dir = join(tmpdir(), `sablemoor-window-files-${process.pid}`)
const prefs = join(dir, 'prefs')
const log = join(dir, 'app.log')
const shots = join(buildDir, 'e2e-artifacts')
let xvfb
let display

before(async () => {
  if (skip) return
  rmSync(dir, { recursive: true, force: true })
  mkdirSync(prefs, { recursive: true })
  mkdirSync(shots, { recursive: true })
  writeFileSync(log, 'INFO start\nERROR disk full\nINFO stop\n')
  xvfb = await startVirtualDisplay()
  display = xvfb.display
})

after(() => {
  xvfb?.stop()
  rmSync(dir, { recursive: true, force: true })
})

async function startWindow() {
  const app = await startAutomated({ shell: 'window', env: { DISPLAY: display, WAYLAND_DISPLAY: '', WOX_TV_PREFS_DIR: prefs } })
  await app.waitForPage()
  return app
}

function windowId(title) {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' })
  const quoted = JSON.stringify(title).replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
  const m = new RegExp(`^\\s*(0x[0-9a-f]+) ${quoted}: \\(`, 'm').exec(tree)
  return m ? m[1] : null
}
function typeInto(id, text) {
  const script = join(import.meta.dirname ?? new URL('.', import.meta.url).pathname, 'x11_window.py')
  execFileSync('python3', [script, id, 'type', text], { env: { ...process.env, DISPLAY: display } })
}

const evalIn = (app) => async (script) => (await app.tool('eval_script', { script })).value
// Answers true once the condition holds in the page (anything else, an
// error's text too, is not true).
const waitIn = async (page, condition, ms = 30000) =>
  (await page(`(async () => { for (const end = Date.now() + ${ms}; Date.now() < end;) { if (${condition}) return true; await new Promise((r) => setTimeout(r, 50)) } return false })()`)) === true
const toastsIn = (page) => page(`[...document.querySelectorAll('[data-test="notification-stack"] .toast')].map((t) => t.innerText).join('\\n')`)

async function shot(app, name) {
  const s = await app.tool('screenshot')
  assert.equal(s.isError, false)
  writeFileSync(join(shots, name), Buffer.from(s.content.data, 'base64'))
}

// The New Session dialog with typed paths; answers once it has been asked.
async function newSession(page, logPath, filterPath = '') {
  await page("window.__tarnvaleTest__.controls.invoke('home.newSession'); 1")
  assert.ok(await waitIn(page, `document.querySelector('[data-test="new-session-path"]')`))
  await page(`(() => {
    for (const [sel, v] of [['new-session-path', ${JSON.stringify(logPath)}], ['new-session-filter', ${JSON.stringify(filterPath)}]]) {
      const input = document.querySelector('[data-test="' + sel + '"]')
      input.value = v
      input.dispatchEvent(new Event('input'))
    }
    document.querySelector('[data-test="create-session"]').click()
    return 1
  })()`)
}

test('a workspace saved through the GTK dialog opens again from Recent after a restart', { skip, timeout: 180000 }, async () => {
  const target = join(dir, 'saved.tvworkspace')
  let app = await startWindow()
  try {
    const page = evalIn(app)
    await newSession(page, log)
    assert.ok(await waitIn(page, `document.querySelector('[data-test="analysis-screen"]')`))
    await page(`document.querySelector('button.tab[title^="Home"]').click(); 1`)
    assert.ok(await waitIn(page, `document.querySelector('[data-test="save-workspace-as"]')`))
    await page(`document.querySelector('[data-test="save-workspace-as"]').click(); 1`)
    const id = await settled(() => windowId('Save Sablemoor Workspace (.tvworkspace)'), Boolean)
    assert.ok(id, 'the native save dialog appeared')
    typeInto(id, target)
    assert.ok(await settled(() => existsSync(target) || null, Boolean), 'the workspace file is written')
    assert.ok(await waitIn(page, `document.querySelector('[data-test="notification-stack"]')?.innerText.includes('Workspace saved')`))
    await shot(app, 'window-workspace-saved.png')
    // Recent is kept in the preferences, written shortly after.
    const prefsFile = join(prefs, 'preferences.tvpref')
    assert.ok(await settled(() => (existsSync(prefsFile) && readFileSync(prefsFile, 'utf8').includes(target)) || null, Boolean))
  } finally {
    await app.stop()
  }

  app = await startWindow()
  try {
    const page = evalIn(app)
    assert.ok(await waitIn(page, `document.querySelector('[data-test="recent"]')?.innerText.includes('saved')`), 'Recent lists the workspace')
    await page(`[...document.querySelectorAll('[data-test="recent"] .recent-item')].find((e) => e.innerText.includes('saved')).click(); 1`)
    assert.ok(await waitIn(page, `document.body.innerText.includes('app.log')`), 'the workspace row is back')
    await new Promise((r) => setTimeout(r, 1000))
    const seen = await toastsIn(page)
    assert.doesNotMatch(seen, /Could not read workspace file|Refusing to read/, seen)
    await shot(app, 'window-workspace-reopened.png')
  } finally {
    await app.stop()
  }
})

test('a typed path of an existing filter file is replaced only when the user agrees', { skip, timeout: 120000 }, async () => {
  const filter = join(dir, 'keep.tvfilter')
  const bytes = '{"hand": "written filter"}\n'
  writeFileSync(filter, bytes)
  const app = await startWindow()
  try {
    const page = evalIn(app)
    await newSession(page, log, filter)
    assert.ok(await waitIn(page, `document.querySelector('[data-test="replace-prompt-text"]')`), 'the question is asked')
    assert.equal(await page(`document.querySelector('[data-test="replace-prompt-text"]').innerText`),
      `"keep.tvfilter" already exists in ${dir}. Replace it?`)
    await new Promise((r) => setTimeout(r, 400))
    await shot(app, 'window-replace-question.png')
    await page(`document.querySelector('[data-test="replace-prompt-cancel"]').click(); 1`)
    assert.ok(await waitIn(page, `!document.querySelector('[data-test="replace-prompt-text"]')`))
    assert.equal(readFileSync(filter, 'utf8'), bytes)
    assert.equal(await page(`!!document.querySelector('[data-test="create-session"]')`), true, 'the New Session dialog stays open')
  } finally {
    await app.stop()
  }
})
