// A table taller than a scrolling box can be (300,000 rows of 30 pixels)
// in a real browser: the scroll bar still reaches the last row and the
// middle, and the wheel moves the table by its own pixels, not by the
// scaled native offset.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { writeFileSync } from 'node:fs'
import { browserFixture, openSession, addTableChild, applyRunTable } from './browser.mjs'

const total = 300_000

const fx = browserFixture({
  log: { file: 'tall.log', text: (path) => writeFileSync(path, Array.from({ length: total }, (_, i) => `row id=${i}`).join('\n') + '\n') },
})
const { skip } = fx

async function waitPainted(page, pred, what) {
  let p = null
  for (let i = 0; i < 500; i++) {
    p = await page.locator('[data-test="table-canvas"]').evaluate((el) => JSON.parse(el.dataset.painted ?? 'null'))
    if (p && pred(p)) return p
    await new Promise((r) => setTimeout(r, 20))
  }
  throw new Error(`the table never showed ${what}: ${JSON.stringify(p)?.slice(0, 500)}`)
}
// Every painted row shows its own index as its id.
const consistent = (p) => p.rows.length > 5 && p.rows.every((r, k) => r[0] === String(p.first + k))

test('a table taller than a scrolling box scrolls to every row', { skip, timeout: 120000 }, async () => {
  const { context, page, problems } = await fx.openPage({ viewport: { width: 1200, height: 800 } })
  await openSession(page, fx.logPath)
  await addTableChild(page, { pattern: 'id=(\\d+)', headers: 'Id', refs: '$1' })
  await applyRunTable(page, total, { timeout: 60000 })
  const rh = (await waitPainted(page, (p) => p.first === 0 && consistent(p), 'the first rows')).heights[0]

  const box = page.locator('[data-test="table-canvas"]')
  const sizes = await box.evaluate((el) => ({ scroll: el.scrollHeight, client: el.clientHeight }))
  assert.ok(sizes.scroll < total * rh, `the box is capped below the table's ${total * rh} pixels: ${sizes.scroll}`)

  // The bottom of the scroll bar is the last row.
  await box.evaluate((el) => el.scrollTo({ top: el.scrollHeight }))
  let p = await waitPainted(page, (q) => consistent(q) && q.rows.at(-1)[0] === String(total - 1), 'the last row')
  const visible = Math.ceil((sizes.client - 30) / rh)
  assert.ok(p.first >= total - visible - 1, `first painted row ${p.first}`)

  // The middle of the scroll bar is the middle of the table.
  await box.evaluate((el) => el.scrollTo({ top: (el.scrollHeight - el.clientHeight) / 2 }))
  p = await waitPainted(page, (q) => consistent(q) && Math.abs(q.first - total / 2) < total / 200, 'the middle rows')

  // The wheel moves ten rows for ten rows' pixels, wherever the table is.
  const start = p.first
  const rect = await box.boundingBox()
  await page.mouse.move(rect.x + 100, rect.y + 200)
  await page.mouse.wheel(0, 10 * rh)
  p = await waitPainted(page, (q) => consistent(q) && q.first === start + 10, `row ${start + 10} at the top`)
  await page.mouse.wheel(0, -20 * rh)
  await waitPainted(page, (q) => consistent(q) && q.first === start - 10, `row ${start - 10} at the top`)
  assert.deepEqual(problems, [])
  await context.close()
})
