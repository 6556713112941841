// The file view on a generated log of two million lines in a real browser:
// a scrollbar drag to the middle paints text at once (the time is
// printed), Ctrl+End shows the last screenful and Ctrl+Home the first,
// and a copy lands on the clipboard although the back end has none. No
// console error and no failed request anywhere. Screenshots go to a folder
// outside the repository (printed; SABLEMOOR_UI_SHOTS names another).
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { settled } from './harness.mjs'
import { writeLines } from './generated_logs.mjs'
import { watchPageProblems, browserFixture, openSession } from './browser.mjs'

const TOTAL = 2000000
const lineText = (n) =>
  `2024-05-01 ${String(10 + (n % 14)).padStart(2, '0')}:${String(n % 60).padStart(2, '0')}:00 ${n % 97 === 5 ? 'ERROR' : 'INFO'} worker-${n % 7} request ${n} took ${n % 1000}ms`

const fx = browserFixture({ shots: 'large-log', log: { file: 'big.log', text: writeLog } })
const { skip, shots } = fx

function writeLog(path) {
  return writeLines(path, TOTAL, lineText)
}

// What the file viewer's last paint showed.
async function painted(page) {
  return page.locator('[data-test="file-pane"] .log-canvas-host').evaluate((el) => ({
    first: Number(el.dataset.firstLine),
    last: Number(el.dataset.lastLine),
    textRows: Number(el.dataset.textRows),
  }))
}

async function waitPainted(page, pred, what) {
  const p = await settled(() => painted(page), pred)
  if (pred(p)) return p
  throw new Error(`the viewer never showed ${what}: ${JSON.stringify(p)}`)
}

test('a two-million-line log: drag to the middle, Ctrl+End, Ctrl+Home, copy', { skip, timeout: 180000 }, async () => {
  const context = await fx.browser.newContext({ viewport: { width: 1400, height: 900 } })
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: fx.app.origin })
  const page = await context.newPage()
  const problems = watchPageProblems(page)
  await page.goto(fx.app.url)
  await openSession(page, fx.logPath)
  await page.locator('[data-test="status-text"]').getByText(/big\.log \| 2,000,000 lines \| \d+\.\d\d MB/).waitFor({ timeout: 60000 })
  const top = await waitPainted(page, (p) => p.first === 0 && p.textRows > 0, 'the first lines')
  const rows = top.last - top.first + 1
  assert.ok(rows > 10, `only ${rows} whole rows at the top`)
  await page.screenshot({ path: join(shots, 'large-top.png') })

  // Drag the thumb of the vertical scrollbar to the middle of its track;
  // the page notes when the pointer arrived and when text was painted.
  const canvas = page.locator('[data-test="file-pane"] canvas')
  const box = await canvas.boundingBox()
  await page.evaluate(() => {
    const host = document.querySelector('[data-test="file-pane"] .log-canvas-host')
    window.__drag = { movedAt: 0, paintedAt: 0 }
    window.addEventListener('mousemove', () => (window.__drag.movedAt = performance.now()), true)
    new MutationObserver(() => {
      const d = window.__drag
      if (!d.paintedAt && d.movedAt && Number(host.dataset.firstLine) > 500000 && Number(host.dataset.textRows) > 0) d.paintedAt = performance.now()
    }).observe(host, { attributes: true })
  })
  const thumbX = box.x + box.width - 7
  await page.mouse.move(thumbX, box.y + 10)
  await page.mouse.down()
  await page.mouse.move(thumbX, box.y + box.height / 2, { steps: 1 })
  await page.mouse.up()
  const middle = await waitPainted(page, (p) => p.first > 500000 && p.textRows > 0, 'text in the middle')
  assert.ok(middle.first > 0.4 * TOTAL && middle.first < 0.6 * TOTAL, `the drag ended at line ${middle.first}`)
  assert.equal(middle.textRows >= rows, true, `${middle.textRows} rows with text`)
  const drag = await page.evaluate(() => window.__drag)
  const ms = drag.paintedAt - drag.movedAt
  console.log(`[large-log] scrollbar drag to line ${middle.first}: text painted ${ms.toFixed(1)} ms after the pointer arrived`)
  assert.ok(drag.paintedAt > 0 && ms >= 0)
  await page.screenshot({ path: join(shots, 'large-middle.png') })

  // Copy a whole line (three clicks select it) with Ctrl+C.
  await canvas.click({ position: { x: 200, y: box.height / 3 }, clickCount: 3 })
  await page.keyboard.press('Control+c')
  const copied = await settled(() => page.evaluate(() => navigator.clipboard.readText()), Boolean)
  const n = Number(/request (\d+) /.exec(copied)?.[1])
  assert.ok(n >= middle.first && n <= middle.last, `copied ${JSON.stringify(copied)} outside lines ${middle.first}-${middle.last}`)
  assert.equal(copied, lineText(n))
  await page.screenshot({ path: join(shots, 'large-copied.png') })

  // Ctrl+End: the last line at the bottom of a full screen.
  await page.keyboard.press('Control+End')
  const end = await waitPainted(page, (p) => p.last === TOTAL - 1 && p.textRows > 0, 'the last line')
  assert.equal(end.last - end.first + 1, rows, `Ctrl+End shows lines ${end.first}-${end.last}`)
  await page.screenshot({ path: join(shots, 'large-end.png') })
  await page.keyboard.press('Control+Home')
  await waitPainted(page, (p) => p.first === 0 && p.textRows > 0, 'the first line again')

  // Find near the end of the file: the pane shows that it searches, then
  // the one match, in view.
  await page.evaluate(() => {
    window.__findShown = false
    new MutationObserver(() => {
      if (document.querySelector('[data-test="find-progress"]')) window.__findShown = true
    }).observe(document.body, { childList: true, subtree: true })
  })
  const target = TOTAL - 3
  const t0 = Date.now()
  await page.locator('[data-test="file-find"]').fill(`request ${target} `)
  await page.locator('[data-test="file-find-counter"]').getByText('1 / 1').waitFor({ timeout: 60000 })
  console.log(`[large-log] find of one line in ${TOTAL} lines: ${Date.now() - t0} ms from typing to the counter (280 ms of it the typing pause)`)
  assert.equal(await page.evaluate(() => window.__findShown), true)
  await waitPainted(page, (p) => p.first === target && p.textRows > 0, 'the found line')
  await page.screenshot({ path: join(shots, 'large-found.png') })

  assert.deepEqual(problems, [])
  await context.close()
})
