// The session dialogs in a real browser: a user variable and a regular-
// expression macro added and then edited, each change seen in a re-run;
// a marker added on a result row, described, and jumped to from the root.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { dialogOpened, browserFixture, openSession } from './browser.mjs'

const fx = browserFixture({
  shots: 'session-dialogs',
  log: { file: 'dialogs.log', text: ['ERROR code=1', 'INFO code=2', 'WARN code=3', 'ERROR code=4'].join('\n') + '\n' },
})
const { skip, shots } = fx

const results = async () => (await fx.app.call('ra_get_results', { sessionId: 'ra_1', nodeId: 'node_1', offset: 0, limit: 10 })).map((r) => r.displayText)

async function waitRun(page, count) {
  await page.locator('[data-test="result-count"]').getByText(`${count} lines`).waitFor({ timeout: 30000 })
  await page.getByText('Running Regex Analysis').waitFor({ state: 'hidden' })
}

test('variables and regex macros reach a re-run; a marker is added and jumped to', { skip, timeout: 240000 }, async () => {
  const { context, page, problems } = await fx.openPage()
  await openSession(page, fx.logPath)

  // A user variable: "%u:limit%" is stored as "%g:limit%".
  await page.locator('[data-test="open-variables"]').click()
  const vars = page.locator('[data-test="variable-table"]')
  await dialogOpened(vars)
  await vars.locator('[data-test="variable-name"]').fill('%u:limit%')
  await vars.getByText('%g:limit%').waitFor()
  await vars.locator('[data-test="variable-value"]').fill('7')
  await vars.locator('[data-test="variable-add"]').click()
  await vars.locator('[data-test="variable-%g:limit%"]').getByText('User').waitFor()
  await page.keyboard.press('Escape')
  await vars.waitFor({ state: 'hidden' })

  // A regex macro.
  await page.locator('[data-test="open-regex-macros"]').click()
  const macros = page.locator('[data-test="regex-macros"]')
  await dialogOpened(macros)
  await macros.locator('[data-test="regex-macro-name"]').fill('lvl')
  await macros.locator('[data-test="regex-macro-pattern"]').fill('ERROR|WARN')
  await macros.locator('[data-test="regex-macro-pattern"]').press('Enter')
  await macros.locator('[data-test="regex-macro-lvl"]').getByText('ERROR|WARN').waitFor()
  await page.keyboard.press('Escape')
  await macros.waitFor({ state: 'hidden' })

  await page.locator('[data-node-id="root"]').getByTitle('Add child filter').click()
  await page.locator('[data-test="pattern"]').fill('(${lvl}) code=(\\d+)')
  await page.locator('[data-test="replacement"]').fill('$1 $2 lim=%g:limit%')
  await page.locator('[data-test="apply-run"]').click()
  await waitRun(page, 3)
  assert.deepEqual(await results(), ['ERROR 1 lim=7', 'WARN 3 lim=7', 'ERROR 4 lim=7'])

  // Edit both in place; the next run uses the new texts.
  await page.locator('[data-test="open-variables"]').click()
  await dialogOpened(vars)
  await vars.locator('[data-test="variable-%g:limit%"] .c-value').click()
  await vars.locator('[data-test="variable-edit"] input, input[data-test="variable-edit"]').first().fill('9')
  await vars.locator('[data-test="variable-edit"] input, input[data-test="variable-edit"]').first().press('Enter')
  await vars.locator('[data-test="variable-%g:limit%"] .c-value').getByText('9').waitFor()
  await page.keyboard.press('Escape')
  await vars.waitFor({ state: 'hidden' })
  await page.locator('[data-test="open-regex-macros"]').click()
  await dialogOpened(macros)
  await macros.locator('[data-test="regex-macro-lvl"] .c-pattern').click()
  const edit = macros.locator('input[data-test="regex-macro-edit"]')
  await edit.fill('ERROR')
  await edit.press('Enter')
  await macros.locator('[data-test="regex-macro-lvl"] .c-pattern').getByText('ERROR', { exact: true }).waitFor()
  await page.keyboard.press('Escape')
  await macros.waitFor({ state: 'hidden' })
  await page.locator('[data-test="run"]').click()
  await waitRun(page, 2)
  assert.deepEqual(await results(), ['ERROR 1 lim=9', 'ERROR 4 lim=9'])

  // A marker on the first result row opens the marker table on it.
  await page.locator('[data-test="result-pane"] canvas').click({ button: 'right', position: { x: 120, y: 10 } })
  await page.getByRole('menuitem', { name: 'Add Marker' }).click()
  const markers = page.locator('[data-test="marker-table"]')
  const desc = markers.locator('[data-test="marker-description"]')
  await dialogOpened(markers)
  await page.waitForFunction(() => document.activeElement?.getAttribute('data-test') === 'marker-description')
  await desc.fill('first error')
  await desc.press('Enter')
  const row = markers.locator('[data-test="marker-row"]')
  await row.getByText('first error').waitFor()
  // An unnamed node is labelled by its id.
  assert.deepEqual(await row.locator('span').allTextContents(), ['first error', 'node_1', 'Row 1'])
  await page.keyboard.press('Escape')
  await markers.waitFor({ state: 'hidden' })

  // From the root, the marker's Goto selects its node again.
  await page.locator('[data-node-id="root"] .label').click()
  await page.locator('[data-test="file-pane"]').waitFor()
  await page.locator('[data-test="open-markers"]').click()
  await dialogOpened(markers)
  await row.click()
  await markers.locator('[data-test="marker-goto"]').click()
  await page.locator('[data-test="result-pane"]').waitFor()
  await page.screenshot({ path: join(shots, 'marker-goto.png') })
  assert.equal(await row.locator('.c-line').textContent(), 'Row 1')
  assert.deepEqual(problems, [])
  await context.close()
})
