// The node editor pane in the browser host with a form taller than its
// pane: every button at the right edge of a row answers a click over its
// whole face, the header with Cancel, Apply and Apply & Run stays in view
// while the form scrolls, and the page is no taller than its window (the
// same checks as the window's, see editor_pane.mjs).
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, writeFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { buildDir, startSablemoor } from './harness.mjs'
import { chromiumPath, launchChromium, watchPageProblems, pageScript } from './browser.mjs'
import { nineGroupLines, tallForm, deadFaces, scrolledToEnd } from './editor_pane.mjs'

const skip = chromiumPath() ? false : 'chromium is not installed'
const shots = join(buildDir, 'e2e-artifacts')
const dir = mkdtempSync(join(tmpdir(), 'sablemoor-editor-pane-'))
const logPath = join(dir, 'nine.log')
let browser = null

before(async () => {
  mkdirSync(shots, { recursive: true })
  writeFileSync(logPath, nineGroupLines)
  if (!skip) browser = await launchChromium()
})
after(async () => {
  await browser?.close()
  rmSync(dir, { recursive: true, force: true })
})

test('the edge buttons answer over their whole face, the header stays in view, the page fits its window', { skip, timeout: 120000 }, async () => {
  const app = await startSablemoor()
  try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } })
    const page = await context.newPage()
    const problems = watchPageProblems(page)
    await page.goto(app.url)
    await page.locator('[data-test="home-tab"]').waitFor()
    const run = (body, arg) => page.evaluate(pageScript(body, arg))
    await run(tallForm, logPath)
    const faces = await run(deadFaces)
    assert.ok(faces.count >= 11, `the "+" buttons and one "More actions" per group: ${faces.count}`)
    assert.deepEqual(faces.dead, [])
    const header = await run(scrolledToEnd)
    await page.screenshot({ path: join(shots, 'editor-pane-scrolled.png') })
    assert.deepEqual(header, { scrolled: true, apply: true, run: true, cancel: true, appTall: 900, window: 900, pageScrolled: 0 })
    assert.deepEqual(problems, [])
    await context.close()
  } finally {
    await app.stop()
  }
})
