// Transformation actions in a real browser: three actions of different
// types added through their forms on a table node, two of them reordered,
// the node run, and the transformed cells read from the table.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { settled } from './harness.mjs'
import { dialogOpened, browserFixture, openSession, addTableChild } from './browser.mjs'

const fx = browserFixture({
  shots: 'actions',
  log: { file: 'actions.log', text: ['ERROR code=255 user=ann', 'INFO code=16 user=bob', 'WARN code=10 user=cyd'].join('\n') + '\n' },
})
const { skip, shots } = fx

async function painted(page) {
  return page.locator('[data-test="table-canvas"]').evaluate((el) => JSON.parse(el.dataset.painted ?? 'null'))
}
async function waitRows(page, want) {
  const p = await settled(() => painted(page), (q) => q && JSON.stringify(q.rows) === JSON.stringify(want))
  assert.deepEqual(p?.rows, want)
}

// Opens the add menu of a group row and picks a type from a catalogue group.
async function addAction(page, ref, group, type) {
  await page.locator(`[data-test="mapping-group"][data-ref="${ref}"] [data-test="mapping-add"]`).click()
  await page.getByRole('menuitem', { name: group, exact: true }).click()
  await page.getByRole('menuitem', { name: type, exact: true }).click()
  await dialogOpened(page.locator('[data-test="action-editor"]'))
}

test('actions added through their forms and reordered transform the table cells', { skip, timeout: 120000 }, async () => {
  const { context, page, problems } = await fx.openPage()
  await openSession(page, fx.logPath)
  await addTableChild(page, { pattern: '(\\w+) code=(\\d+) user=(?<user>\\w+)', headers: 'Level; Code; User', refs: '$1; $2; $3' })
  await page.locator('[data-test="mapping-group"][data-ref="3"]').getByText('$3 (user)').waitFor()

  // Prefix on $3, with its text.
  await addAction(page, '3', 'String', 'Prefix')
  const editor = page.locator('[data-test="action-editor"]')
  assert.match(await editor.locator('.p-dialog-title').textContent(), /^Edit Prefix \(\$3\)$/)
  await editor.locator('[data-test="action-text"]').fill('u-')
  await editor.locator('[data-test="action-save"]').click()
  await editor.waitFor({ state: 'hidden' })

  // ToUpper on $3: no fields, a help text.
  await addAction(page, '3', 'String', 'ToUpper')
  await editor.getByRole('button', { name: 'Show help' }).click()
  await editor.getByText('Converts the capture group text to UPPERCASE.').waitFor()
  await editor.locator('[data-test="action-save"]').click()
  await editor.waitFor({ state: 'hidden' })

  // Dec→Hex on $2 with an output width of 16 bits.
  await addAction(page, '2', 'Convert', 'Dec→Hex')
  const width = editor.locator('.p-inputnumber input')
  await width.fill('16')
  await width.press('Tab')
  await page.screenshot({ path: join(shots, 'action-editor.png') })
  await editor.locator('[data-test="action-save"]').click()
  await editor.waitFor({ state: 'hidden' })

  // The group of $3, opened by the adds, lists Prefix then ToUpper; ToUpper moves up.
  const labels = () => page.locator('[data-test="mapping-action"][data-ref="3"] .label').allTextContents()
  assert.deepEqual(await labels(), ['Prefix: "u-"', 'ToUpper'])
  await page.locator('[data-test="mapping-action"][data-ref="3"]').nth(1).locator('[data-test="mapping-more"]').click()
  await page.getByRole('menuitem', { name: 'Move Up' }).click()
  assert.deepEqual(await labels(), ['ToUpper', 'Prefix: "u-"'])

  await page.locator('[data-test="apply-run"]').click()
  await page.locator('[data-test="table-count"]').getByText('3 rows').waitFor({ timeout: 30000 })
  // Upper-casing runs before the prefix, so the prefix stays lower case.
  await waitRows(page, [['ERROR', '00FF', 'u-ANN'], ['INFO', '0010', 'u-BOB'], ['WARN', '000A', 'u-CYD']])
  await page.screenshot({ path: join(shots, 'actions-table.png') })
  assert.deepEqual(problems, [])
  await context.close()
})
