// The table view in a real browser: a table node defined with three columns
// over a small log, run, sorted by a decimal column both ways, filtered by a
// value, searched, and a column resized; the widths reach the node.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { settled } from './harness.mjs'
import { dialogOpened, browserFixture, openSession, addTableChild, applyRunTable } from './browser.mjs'

// Twelve lines: level, a code whose text order differs from its number
// order (9 before 10 only by number), and a user.
const levels = ['ERROR', 'WARN', 'INFO']
const users = ['ann', 'bob', 'cyd', 'dee']
const fixture = Array.from({ length: 12 }, (_, i) => ({ level: levels[i % 3], code: [5, 40, 9, 100, 12, 7, 300, 2, 61, 10, 8, 1000][i], user: users[i % 4] }))

const fx = browserFixture({
  shots: 'table-view',
  log: {
    file: 'table.log',
    text: (path) => writeFileSync(path, fixture.map((r, i) => `2026-01-01 10:00:${String(i).padStart(2, '0')} ${r.level} code=${r.code} user=${r.user}`).join('\n') + '\n'),
  },
})
const { skip, shots } = fx

async function painted(page) {
  return page.locator('[data-test="table-canvas"]').evaluate((el) => JSON.parse(el.dataset.painted ?? 'null'))
}
async function waitPainted(page, pred, what) {
  const p = await settled(() => painted(page), (q) => q && pred(q))
  if (p && pred(p)) return p
  throw new Error(`the table never showed ${what}: ${JSON.stringify(p)}`)
}
const column = (p, i) => p.rows.map((r) => r[i])

// The x of a header glyph of column `i` from the painted widths.
function glyphX(p, i, which) {
  const left = p.widths.slice(0, i).reduce((a, b) => a + b, 0)
  const right = left + p.widths[i]
  return which === 'sort' ? right - 34 : which === 'filter' ? right - 12 : right
}

test('a table node sorts, filters, finds and resizes over the back end', { skip, timeout: 120000 }, async () => {
  const { context, page, problems } = await fx.openPage({ goto: false })
  const widthCalls = []
  page.on('request', (r) => r.url().endsWith('/ipc/ra_set_table_column_widths') && widthCalls.push(JSON.parse(r.postData())))
  await page.goto(fx.app.url)
  await openSession(page, fx.logPath)
  await addTableChild(page, { pattern: '(\\w+) code=(\\d+) user=(\\w+)', name: 'Codes', headers: 'Level; Code; User', refs: '$1; $2; $3', sortTypes: 'string; decimal' })
  await applyRunTable(page, 12)
  assert.equal(await page.locator('[data-test="table-name"]').textContent(), 'Codes')

  const stored = fixture.map((r) => String(r.code))
  let p = await waitPainted(page, (q) => q.rows.length === 12, 'twelve rows')
  assert.deepEqual(p.rows[0], ['ERROR', '5', 'ann'])
  assert.deepEqual(column(p, 1), stored)

  const canvas = page.locator('[data-test="table-canvas"] canvas')
  const byNumber = [...fixture.map((r) => r.code)].sort((a, b) => a - b).map(String)
  await canvas.click({ position: { x: glyphX(p, 1, 'sort'), y: 15 } })
  p = await waitPainted(page, (q) => column(q, 1).join() === byNumber.join(), 'codes by number')
  await canvas.click({ position: { x: glyphX(p, 1, 'sort'), y: 15 } })
  p = await waitPainted(page, (q) => column(q, 1).join() === [...byNumber].reverse().join(), 'codes by number, descending')

  // Filter the user column to "bob" only.
  await canvas.click({ position: { x: glyphX(p, 2, 'filter'), y: 15 } })
  const dialog = page.locator('[data-test="table-filter-dialog"]')
  await dialogOpened(dialog)
  await dialog.getByText('Show only rows where this column is one of the selected values.').waitFor()
  await dialog.locator('[data-test="table-filter-values"]').click()
  for (const u of ['ann', 'cyd', 'dee']) await page.getByRole('option', { name: u }).click()
  await page.keyboard.press('Escape')
  await dialog.locator('[data-test="table-filter-apply"]').click()
  await page.locator('[data-test="table-count"]').getByText('3 rows').waitFor()
  const bobs = fixture.filter((r) => r.user === 'bob').map((r) => r.code).sort((a, b) => b - a).map(String)
  p = await waitPainted(page, (q) => q.rows.length === 3, 'the rows of bob')
  assert.deepEqual(column(p, 1), bobs)
  assert.deepEqual([...new Set(column(p, 2))], ['bob'])

  // Find a code among the filtered rows.
  await page.locator('[data-test="table-find"]').fill(bobs[1])
  await page.locator('[data-test="table-find-counter"]').getByText('1 / 1').waitFor()

  // Drag the border of the first column 80 pixels to the right.
  const box = await canvas.boundingBox()
  const edge = box.x + p.widths[0]
  await page.mouse.move(edge - 1, box.y + 15)
  await page.mouse.down()
  await page.mouse.move(edge + 40, box.y + 15)
  await page.mouse.move(edge + 79, box.y + 15)
  await page.mouse.up()
  const want = p.widths[0] + 80
  p = await waitPainted(page, (q) => Math.abs(q.widths[0] - want) <= 1, 'the wider first column')
  await page.screenshot({ path: join(shots, 'table-view.png') })

  // The widths and the view state were stored on the node.
  const node = await settled(async () => {
    if (!widthCalls.length) return null
    const tree = await fx.app.call('ra_get_tree', { sessionId: widthCalls.at(-1).sessionId })
    return tree.find((n) => n.id === widthCalls.at(-1).nodeId)
  }, (n) => n?.tableConfig?.viewState?.columnWidths)
  const vs = node?.tableConfig?.viewState
  assert.equal(vs?.sortColumn, 'Code')
  assert.equal(vs?.sortDescending, true)
  assert.deepEqual(vs?.columnFilters, { User: ['bob'] })
  assert.ok(Math.abs(vs.columnWidths[0] - want) <= 1, `stored widths ${vs?.columnWidths}`)

  // Reset brings every row back in stored order.
  await page.locator('[data-test="table-reset"]').click()
  await page.locator('[data-test="table-count"]').getByText('12 rows').waitFor()
  p = await waitPainted(page, (q) => column(q, 1).join() === stored.join(), 'the rows in stored order')
  assert.deepEqual(problems, [])
  await context.close()
})
