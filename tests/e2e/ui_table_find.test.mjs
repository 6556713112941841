// Find in a table of a million rows in a real browser, 1400 pixels wide:
// the search shows from the first key while the back end looks, the
// toolbar stays on one line with the count of matches in it, and the found
// row is marked across its whole width, also where its cells are cut off.
// The column filter of the method column shows each chosen value whole.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { settled } from './harness.mjs'
import { writeLines } from './generated_logs.mjs'
import { dialogOpened, browserFixture, openSession, addTableChild, applyRunTable } from './browser.mjs'

const TOTAL = 1_000_000
// Eight methods: the filter shows them as chips (eight at most), more than
// one line of the dialog's field holds.
const METHODS = ['GET', 'POST', 'PUT', 'DELETE', 'HEAD', 'OPTIONS', 'PATCH', 'CONNECT']
// A long path, so that its cell is cut off in the table.
const lineAt = (i) => `row id=${i} method=${METHODS[i % METHODS.length]} path=/api/v${i % 50}/inventory/warehouses/north/items/${i}/details`

const fx = browserFixture({ shots: 'table-find', log: { file: 'million.log', text: (path) => writeLines(path, TOTAL, lineAt) } })
const { skip, shots } = fx

const painted = (page) => page.locator('[data-test="table-canvas"]').evaluate((el) => JSON.parse(el.dataset.painted ?? 'null'))

// The colour at (x, y) of the table's canvas, in CSS pixels.
function pixel(page, x, y) {
  return page.locator('[data-test="table-canvas"] canvas').evaluate((c, [px, py]) => {
    const dpr = c.width / c.clientWidth
    return [...c.getContext('2d').getImageData(Math.round(px * dpr), Math.round(py * dpr), 1, 1).data]
  }, [x, y])
}

// Every item of the toolbar sits on the toolbar's one line.
async function oneLine(page) {
  return page.locator('.table-toolbar').evaluate((bar) => {
    const b = bar.getBoundingClientRect()
    const items = [...bar.querySelectorAll('span, button, input')].filter((e) => e.getClientRects().length)
    const rects = items.map((e) => e.getBoundingClientRect())
    return {
      height: Math.round(b.height),
      tall: items.filter((e, k) => rects[k].height > 36).map((e) => e.outerHTML.slice(0, 80)),
      outside: items.filter((e, k) => rects[k].top < b.top - 1 || rects[k].bottom > b.bottom + 1).map((e) => e.outerHTML.slice(0, 80)),
      overflowing: bar.scrollWidth > bar.clientWidth + 1,
    }
  })
}

test('find in a million-row table shows its search at once, stays on one line and marks the found row', { skip, timeout: 240000 }, async () => {
  const { context, page, problems } = await fx.openPage({ viewport: { width: 1400, height: 900 } })
  await openSession(page, fx.logPath)
  await addTableChild(page, { pattern: 'id=(\\d+) method=(\\w+) path=(\\S+)', headers: 'Id; Method; Path', refs: '$1; $2; $3' })
  await applyRunTable(page, TOTAL, { timeout: 120000, closeTimeout: 60000 })
  const before = await oneLine(page)

  // The search's answer is held back until the page has been looked at.
  let release
  const held = new Promise((r) => (release = r))
  const queries = []
  await page.route('**/ipc/ra_table_view_text_search', async (route) => {
    queries.push(JSON.parse(route.request().postData()).query)
    await held
    await route.continue()
  })
  const find = page.locator('[data-test="table-find"]')
  const searching = page.locator('[data-test="table-find-searching"]')
  const target = 777_777
  await find.click()
  await find.press('7')
  assert.equal(await searching.isVisible(), true, 'no sign of a search after the first key')
  await find.pressSequentially(`77777/details`)
  await settled(() => queries.length, (n) => n > 0)
  assert.equal(await searching.isVisible(), true, 'no sign of the search while the back end looks')
  await page.screenshot({ path: join(shots, 'table-find-searching.png') })
  release()
  const counter = page.locator('[data-test="table-find-counter"]')
  await counter.getByText('1 / 1').waitFor({ timeout: 60000 })
  await searching.waitFor({ state: 'hidden' })
  assert.equal(queries.at(-1), `${target}/details`)

  // One line, as before the find: nothing wraps and nothing falls out.
  const after = await oneLine(page)
  assert.deepEqual({ ...after, height: undefined }, { height: undefined, tall: [], outside: [], overflowing: false })
  assert.equal(after.height, before.height, `the toolbar grew from ${before.height} to ${after.height} pixels`)

  // The found row is in view and marked across the row, far from the text.
  const p = await settled(() => painted(page), (q) => q?.rows.some((r) => r[0] === String(target)))
  const k = p.rows.findIndex((r) => r[0] === String(target))
  assert.ok(k > 0 && k < p.rows.length - 1, `row ${k} of ${p.rows.length} painted`)
  const rh = p.heights[k]
  const mid = (j) => 30 + p.heights.slice(0, j).reduce((a, b) => a + b, 0) + Math.floor(rh / 2) - (p.scrollTop - p.first * p.heights[0])
  const x = p.widths[0] + p.widths[1] - 5
  const [fr, , fb] = await pixel(page, x, mid(k))
  const [nr, , nb] = await pixel(page, x, mid(k + 1))
  await page.screenshot({ path: join(shots, 'table-find-found.png') })
  assert.ok(fr - fb > 30, `the found row is not tinted at x=${x}: rgb ${fr}, …, ${fb}`)
  assert.ok(nr - nb < 0, `the next row is tinted too: rgb ${nr}, …, ${nb}`)

  // The method filter: every value chosen, each chip whole inside the field.
  const canvas = page.locator('[data-test="table-canvas"] canvas')
  await canvas.click({ position: { x: p.widths[0] + p.widths[1] - 12, y: 15 } })
  const dialog = page.locator('[data-test="table-filter-dialog"]')
  await dialogOpened(dialog)
  const chips = dialog.locator('[data-test="table-filter-values"] .p-chip')
  await chips.first().waitFor()
  await page.screenshot({ path: join(shots, 'table-filter-chips.png') })
  const shown = await chips.evaluateAll((cs) => cs.map((c) => {
    const label = c.querySelector('.p-chip-label') ?? c
    const r = c.getBoundingClientRect()
    // The nearest box around the chip that clips what overflows it.
    let box = c.parentElement
    while (box && getComputedStyle(box).overflowX === 'visible' && getComputedStyle(box).overflowY === 'visible') box = box.parentElement
    const b = box.getBoundingClientRect()
    const inside = r.left >= b.left - 0.5 && r.right <= b.right + 0.5 && r.top >= b.top - 0.5 && r.bottom <= b.bottom + 0.5
    return { text: label.textContent.trim(), cut: !inside || label.scrollWidth > label.clientWidth + 0.5 }
  }))
  assert.deepEqual(shown.map((c) => c.text).sort(), [...METHODS].sort())
  assert.deepEqual(shown.filter((c) => c.cut), [])
  await page.keyboard.press('Escape')
  assert.deepEqual(problems, [])
  await context.close()
})
