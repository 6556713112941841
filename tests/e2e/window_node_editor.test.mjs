// The node editor pane in the WebKitGTK window under a virtual X display,
// whose scrollbars are laid over the page: with a form taller than its
// pane, every button at the right edge of a row answers a click over its
// whole face, the header with Cancel, Apply and Apply & Run stays in view
// while the form scrolls, and the page is no taller than its window.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, writeFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { buildDir } from './harness.mjs'
import { hasXvfb, windowOnDisplay } from './display.mjs'
import { pageScript } from './browser.mjs'
import { nineGroupLines, tallForm, deadFaces, scrolledToEnd } from './editor_pane.mjs'

const skip = hasXvfb() ? false : 'Xvfb is not installed'
const shots = join(buildDir, 'e2e-artifacts')
const logDir = mkdtempSync(join(tmpdir(), 'sablemoor-window-editor-'))
const logPath = join(logDir, 'nine.log')
writeFileSync(logPath, nineGroupLines)
const win = windowOnDisplay()
let app

before(async () => {
  if (skip) return
  mkdirSync(shots, { recursive: true })
  app = await win.start()
})
after(async () => {
  await win.stop()
  rmSync(logDir, { recursive: true, force: true })
})

const page = async (body, arg) => {
  const r = await app.tool('eval_script', { script: pageScript(body, arg) })
  assert.equal(r.isError, false, JSON.stringify(r.value))
  return r.value
}
async function photograph(name) {
  const s = await app.tool('screenshot')
  assert.equal(s.isError, false)
  writeFileSync(join(shots, `window-editor-${name}.png`), Buffer.from(s.content.data, 'base64'))
}

test('the edge buttons answer over their whole face, the header stays in view, the page fits its window', { skip, timeout: 180000 }, async () => {
  await page(tallForm, logPath)
  await photograph('tall-form')

  const faces = await page(deadFaces)
  assert.ok(faces.count >= 11, `the "+" buttons and one "More actions" per group: ${faces.count}`)
  assert.deepEqual(faces.dead, [])

  // Scrolled to its end, the form keeps Cancel, Apply and Apply & Run in
  // the pane.
  const header = await page(scrolledToEnd)
  await photograph('form-scrolled')
  assert.deepEqual(header, { scrolled: true, apply: true, run: true, cancel: true, appTall: header.window, window: header.window, pageScrolled: 0 })
})
