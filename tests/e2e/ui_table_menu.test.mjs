// The table result pane in a real browser: its context menu copies every
// row ("Copy All") and saves the table as CSV through the back end's export,
// word wrap grows rows to hold the last column's lines, and a drag selection
// held below the table scrolls it and keeps selecting.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { writeFileSync, readFileSync, existsSync } from 'node:fs'
import { join } from 'node:path'
import { settled } from './harness.mjs'
import { watchPageProblems, browserFixture, openSession, addTableChild, applyRunTable } from './browser.mjs'

// Rows: a level, a code and a message; one message holds a comma and a
// double quote (CSV quoting), one is long enough to wrap several times.
const long = Array.from({ length: 40 }, (_, i) => `word${i}`).join(' ')
const messages = ['disk full', 'said "no", twice', long, 'ok']
const fixture = Array.from({ length: 300 }, (_, i) => ({ level: ['ERROR', 'WARN', 'INFO'][i % 3], code: i * 7, msg: messages[i % 4] }))

const fx = browserFixture({
  shots: 'table-menu',
  log: { file: 'menu.log', text: (path) => writeFileSync(path, fixture.map((r) => `${r.level} code=${r.code} msg=${r.msg}`).join('\n') + '\n') },
})
const { skip, shots } = fx

async function painted(page) {
  return page.locator('[data-test="table-canvas"]').evaluate((el) => JSON.parse(el.dataset.painted ?? 'null'))
}
async function waitFor(probe, pred, what) {
  const v = await settled(probe, (x) => x != null && pred(x))
  if (v != null && pred(v)) return v
  throw new Error(`never saw ${what}: ${JSON.stringify(v)?.slice(0, 2000)}`)
}

async function openTable(page) {
  await page.goto(fx.app.url)
  await openSession(page, fx.logPath)
  await addTableChild(page, { pattern: '(\\w+) code=(\\d+) msg=(.*)', headers: 'Level; Code; Message', refs: '$1; $2; $3' })
  await applyRunTable(page, 300)
  await waitFor(() => painted(page), (p) => p.rows.length > 5, 'the first rows')
}

test('the table menu copies all rows and saves them as CSV', { skip, timeout: 120000 }, async () => {
  const context = await fx.browser.newContext({ viewport: { width: 1400, height: 900 } })
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(fx.app.url).origin })
  const page = await context.newPage()
  // Without a window the page asks for paths itself, and never asks the
  // host for a dialog it does not have.
  const problems = watchPageProblems(page)
  await openTable(page)
  const canvas = page.locator('[data-test="table-canvas"] canvas')

  await canvas.click({ button: 'right', position: { x: 40, y: 30 + 28 * 2 + 10 } })
  await page.getByRole('menuitem', { name: 'Save as CSV' }).waitFor()
  const labels = await page.locator('[data-test="table-menu"] [role="menuitem"]').allTextContents()
  assert.deepEqual(labels.map((l) => l.trim()), ['Open line in viewer', 'Add Marker', 'Copy', 'Copy Selected as HTML', 'Copy Line', 'Copy All',
    'Copy Line as HTML', 'Copy All as HTML', 'Copy as CSV', 'Save as CSV', 'Save Selected as HTML', 'Save as HTML'])
  await page.screenshot({ path: join(shots, 'table-menu.png') })
  await page.getByRole('menuitem', { name: 'Copy All', exact: true }).click()

  // A header line, a rule, then one line per row with its three cells.
  const copied = await waitFor(() => page.evaluate(() => navigator.clipboard.readText()), (t) => t.split('\n').length === 302, 'all rows copied')
  const lines = copied.split('\n')
  assert.deepEqual(lines[0].split('|').map((c) => c.trim()), ['Level', 'Code', 'Message'])
  assert.match(lines[1], /^─+┼─+┼─+$/)
  lines.slice(2).forEach((line, i) => {
    const cells = line.split(' | ')
    assert.deepEqual([cells[0].trim(), cells[1].trim(), cells.slice(2).join(' | ').trimEnd()], [fixture[i].level, String(fixture[i].code), fixture[i].msg])
  })
  // Every line is as wide as the others (fixed-width).
  assert.equal(new Set(lines.map((l) => [...l].length)).size, 1)

  // "Save as CSV" asks for a path (no native dialog here) and adds ".csv".
  await canvas.click({ button: 'right', position: { x: 40, y: 30 + 10 } })
  await page.getByRole('menuitem', { name: 'Save as CSV' }).click()
  // The back end writes only inside its trusted folders; its temporary one is.
  const target = join(fx.app.home, 'tmp', 'saved-table')
  await page.locator('[data-test="path-prompt"]').fill(target)
  await page.locator('[data-test="path-prompt-ok"]').click()
  await waitFor(() => existsSync(`${target}.csv`) || null, Boolean, 'the saved CSV')
  const quote = (t) => (/[",\n]/.test(t) ? `"${t.replace(/"/g, '""')}"` : t)
  const want = ['Level,Code,Message', ...fixture.map((r) => [r.level, String(r.code), quote(r.msg)].join(','))].join('\n')
  const csv = await waitFor(() => readFileSync(`${target}.csv`, 'utf8'), (t) => t.trimEnd() === want, 'the whole CSV')
  assert.equal(csv.trimEnd(), want)
  assert.ok(csv.includes('"said ""no"", twice"'))

  // With its defaults: a full path in the report folder, which is made for
  // it; saved again there, the user is asked first and a "Cancel" keeps
  // the file as it was.
  const reports = join(fx.app.home, 'Documents', 'Sablemoor Reports')
  const saveWithDefaults = async () => {
    await canvas.click({ button: 'right', position: { x: 40, y: 30 + 10 } })
    await page.getByRole('menuitem', { name: 'Save as CSV' }).click()
    const field = page.locator('[data-test="path-prompt"]')
    await field.waitFor()
    assert.equal(await field.inputValue(), join(reports, 'table-results.csv'))
    await page.locator('[data-test="path-prompt-ok"]').click()
  }
  await saveWithDefaults()
  const saved = join(reports, 'table-results.csv')
  await waitFor(() => existsSync(saved) || null, Boolean, 'the CSV saved with the defaults')
  assert.equal((await waitFor(() => readFileSync(saved, 'utf8'), (t) => t.trimEnd() === want, 'the whole CSV')).trimEnd(), want)
  writeFileSync(saved, 'mine\n')
  await saveWithDefaults()
  await page.locator('[data-test="replace-prompt-cancel"]').click()
  await page.locator('[data-test="replace-prompt-text"]').waitFor({ state: 'hidden' })
  await page.waitForTimeout(300)
  assert.equal(readFileSync(saved, 'utf8'), 'mine\n')
  assert.deepEqual(problems, [])
  await context.close()
})

test('word wrap grows rows to hold the last column, and a drag past the bottom scrolls', { skip, timeout: 120000 }, async () => {
  const context = await fx.browser.newContext({ viewport: { width: 1000, height: 700 } })
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(fx.app.url).origin })
  const page = await context.newPage()
  const problems = watchPageProblems(page)
  await openTable(page)
  const before = await painted(page)
  assert.ok(before.heights.every((h) => h === before.heights[0]), 'without wrap every row has one height')
  assert.equal(before.lines, null)

  await page.getByTitle('Enable word wrap').click()
  const p = await waitFor(() => painted(page), (q) => q.lines && q.rows.length > 3, 'wrapped rows')
  const rowHeight = before.heights[0]
  const longRow = p.rows.findIndex((r) => r[2] === long)
  assert.ok(longRow >= 0, 'the long message is in view')
  const longLines = p.lines[longRow]
  assert.ok(longLines.length >= 2, `the long message wraps: ${JSON.stringify(longLines)}`)
  assert.equal(longLines.join(' '), long, 'wrapping at spaces loses no word')
  const lineHeight = 14 // the default font size 13, plus one
  assert.equal(p.heights[longRow], Math.max(rowHeight, longLines.length * lineHeight + 8))
  p.rows.forEach((r, i) => {
    if (r[2] !== long) assert.deepEqual([p.lines[i], p.heights[i]], [[r[2]], rowHeight])
  })
  // The last column fills the rest of the view (at least 220 pixels).
  const box = await page.locator('[data-test="table-canvas"]').boundingBox()
  const others = p.widths.slice(0, -1).reduce((a, b) => a + b, 0)
  assert.ok(Math.abs(others + p.widths.at(-1) - box.width) <= 20 || p.widths.at(-1) === 220, `widths ${p.widths} in ${box.width}`)
  await page.screenshot({ path: join(shots, 'table-wrap.png') })
  await page.getByTitle('Disable word wrap').click()
  await waitFor(() => painted(page), (q) => q.lines === null, 'unwrapped rows')

  // Press on the first cell, hold the pointer below the table: it scrolls
  // and the selection follows to rows that were not in view.
  const canvasBox = await page.locator('[data-test="table-canvas"] canvas').boundingBox()
  await page.mouse.move(canvasBox.x + 20, canvasBox.y + 30 + 5)
  await page.mouse.down()
  await page.mouse.move(canvasBox.x + 20, canvasBox.y + canvasBox.height + 40, { steps: 4 })
  const scrolled = await waitFor(() => painted(page), (q) => q.first > 40, 'the table scrolled by the drag')
  await page.mouse.up()
  const selected = await page.locator('[data-test="table-canvas"] textarea').inputValue()
  const selectedLines = selected.split('\n')
  assert.ok(selectedLines.length > scrolled.first, `selection of ${selectedLines.length} rows after scrolling to ${scrolled.first}`)
  assert.equal(selectedLines[0], fixture[0].level)
  selectedLines.forEach((l, i) => assert.equal(l, fixture[i].level))
  assert.deepEqual(problems, [])
  await context.close()
})
