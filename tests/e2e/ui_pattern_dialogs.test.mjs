// The pattern dialogs in a real browser: pattern discovery on a log of two
// line shapes adds two child filters that then run, suggested searches add
// the ticked suggestion with its edited summary, and the regex designer
// shows the captures of a pattern over a sample and hands the pattern back
// to the node editor, into the field it was opened from (the primary
// pattern or a window token).
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { watchPageProblems, browserFixture, openSession } from './browser.mjs'

const fx = browserFixture({
  shots: 'pattern-dialogs',
  log: {
    file: 'shapes.log',
    text: Array.from({ length: 30 }, (_, i) => (i % 2 ? `user u${i} logged in from 10.0.${i}.1` : `job ${i} finished in ${i * 7} ms`)).join('\n') + '\n',
  },
})
const { skip, shots } = fx

async function openLog(page) {
  await page.goto(fx.app.url)
  await openSession(page, fx.logPath)
}

test('pattern discovery adds two child filters that run', { skip, timeout: 90000 }, async () => {
  const page = await fx.browser.newPage({ viewport: { width: 1400, height: 900 } })
  const problems = watchPageProblems(page)
  await openLog(page)
  await page.locator('[data-node-id="root"]').click({ button: 'right' })
  await page.getByRole('menuitem', { name: 'Discover patterns  (alpha)' }).click()
  const dialog = page.locator('[data-test="pattern-discovery"]')
  await dialog.waitFor()
  assert.equal(await dialog.locator('.p-dialog-title').textContent(), 'Discover Patterns — Root File')
  await page.locator('[data-test="discovery-found"]').getByText('Select the ones you want to add as child filters.').waitFor({ timeout: 30000 })
  assert.equal((await page.locator('[data-test="discovery-found"]').textContent()).trim(),
    'Found 2 patterns. Select the ones you want to add as child filters.')
  assert.equal(await page.locator('[data-test="discovery-apply"]').isDisabled(), true, 'nothing selected yet')
  await dialog.getByRole('button', { name: 'All', exact: true }).click()
  await page.locator('[data-test="discovery-apply"]:not([disabled])').waitFor()
  await page.screenshot({ path: join(shots, 'pattern-discovery.png') })
  await page.locator('[data-test="discovery-apply"]').click()
  await dialog.waitFor({ state: 'hidden' })
  await page.locator('[data-node-id="node_1"]').waitFor()
  await page.locator('[data-node-id="node_2"]').waitFor()

  await page.locator('[data-node-id="root"]').getByTitle('Run from here').click()
  await page.getByText('Running Regex Analysis').waitFor({ state: 'hidden', timeout: 30000 })
  for (const id of ['node_1', 'node_2']) {
    await page.locator(`[data-node-id="${id}"] .label`).click()
    await page.locator('[data-test="result-count"]').getByText('15 lines').waitFor({ timeout: 30000 })
  }
  assert.deepEqual(problems, [])
})

test('suggested searches add the ticked suggestion with its edited summary', { skip, timeout: 90000 }, async () => {
  const page = await fx.browser.newPage({ viewport: { width: 1400, height: 900 } })
  const problems = watchPageProblems(page)
  await openLog(page)
  await page.locator('[data-node-id="root"]').getByTitle('Add child filter').click()
  await page.locator('[data-test="pattern"]').fill('.')
  await page.locator('[data-test="apply"]').click()
  await page.locator('[data-node-id="root"]').getByTitle('Run from here').click()
  await page.locator('[data-test="result-count"]').getByText('30 lines').waitFor({ timeout: 30000 })
  await page.locator('[data-node-id="node_1"]').click({ button: 'right' })
  await page.getByRole('menuitem', { name: 'Suggest searches' }).click()
  const dialog = page.locator('[data-test="suggest-searches"]')
  await dialog.getByText('. — 30 parent result(s)', { exact: true }).waitFor()
  await page.locator('[data-test="suggest-start"]').click()
  const tree = page.locator('[data-test="suggest-tree"]')
  await tree.getByText('Parent (30 sampled)').waitFor({ timeout: 30000 })
  const rows = tree.locator('.node')
  assert.equal(await rows.count(), 3)
  // Every suggestion starts ticked; the second is unticked, the first renamed.
  await rows.nth(2).locator('.p-checkbox').click()
  await rows.nth(1).click()
  await dialog.getByPlaceholder('Summary…').fill('Jobs')
  await page.screenshot({ path: join(shots, 'suggest-searches.png') })
  await page.locator('[data-test="suggest-add"]').click()
  await dialog.waitFor({ state: 'hidden' })
  await page.locator('[data-node-id="node_2"]').getByText('Jobs').waitFor()
  assert.equal(await page.locator('[data-node-id="node_3"]').count(), 0, 'the unticked suggestion is not created')
  await page.locator('[data-node-id="root"]').getByTitle('Run from here').click()
  await page.locator('[data-node-id="node_2"] .label').click()
  await page.locator('[data-test="result-count"]').getByText('15 lines').waitFor({ timeout: 30000 })
  assert.deepEqual(problems, [])
})

test('the regex designer shows the captures of a pattern over a sample', { skip, timeout: 90000 }, async () => {
  const page = await fx.browser.newPage({ viewport: { width: 1400, height: 900 } })
  const problems = watchPageProblems(page)
  await openLog(page)
  await page.locator('[data-node-id="root"]').getByTitle('Add child filter').click()
  await page.locator('[data-test="pattern-tools"]').click()
  await page.getByRole('menuitem', { name: 'Regex Designer...' }).click()
  const dialog = page.locator('[data-test="regex-designer"]')
  await dialog.waitFor()
  await page.locator('[data-test="designer-example"]').fill('noise line\nuser bob logged in from 1.2.3.4')
  await page.locator('[data-test="designer-pattern"]').fill('user (?P<who>\\w+) .* from (\\S+)')
  const match = page.locator('[data-test="designer-match"]')
  await page.waitForFunction(() => document.querySelector('[data-test="designer-match"]')?.getAttribute('aria-label')?.includes('$1'))
  assert.equal(await match.getAttribute('aria-label'), 'match 11-42; $1 (who) = bob; $2 = 1.2.3.4')
  await page.screenshot({ path: join(shots, 'regex-designer.png') })

  // An invalid pattern shows the engine's error and keeps the pattern from being used.
  await page.locator('[data-test="designer-pattern"]').fill('user (')
  await page.locator('[data-test="designer-error"]').waitFor()
  assert.equal(await page.locator('[data-test="designer-save"]').isDisabled(), true)

  // Pasting plain text escapes it while the switch is on.
  await page.locator('[data-test="designer-pattern"]').fill('')
  await page.locator('[data-test="designer-pattern"]').focus()
  await page.evaluate(() => {
    const el = document.querySelector('[data-test="designer-pattern"]')
    const data = new DataTransfer()
    data.setData('text/plain', '1.2.3.4')
    el.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))
  })
  assert.equal(await page.locator('[data-test="designer-pattern"]').inputValue(), '1\\.2\\.3\\.4')
  await page.waitForFunction(() => document.querySelector('[data-test="designer-match"]')?.getAttribute('aria-label')?.startsWith('match 35-42'))
  await page.locator('[data-test="designer-save"]').click()
  await dialog.waitFor({ state: 'hidden' })
  assert.equal(await page.locator('[data-test="pattern"]').inputValue(), '1\\.2\\.3\\.4')
  assert.deepEqual(problems, [])
})

test('the pattern menu of the window tokens designs each token in its own field', { skip, timeout: 90000 }, async () => {
  const page = await fx.browser.newPage({ viewport: { width: 1400, height: 900 } })
  const problems = watchPageProblems(page)
  await openLog(page)
  await page.locator('[data-node-id="root"]').getByTitle('Add child filter').click()
  await page.locator('[data-test="pattern"]').fill('user')
  await page.getByTitle('Add a start/end token window to constrain this search').click()
  const dialog = page.locator('[data-test="regex-designer"]')
  for (const [field, before, after] of [['window-start-token', 'job 3', 'job (\\d+) finished'], ['window-end-token', '', 'job 9']]) {
    const input = page.locator(`[data-test="${field}"]`)
    await input.fill(before)
    await input.click({ button: 'right' })
    await page.getByRole('menuitem', { name: 'Regex Designer...' }).click()
    await dialog.waitFor()
    assert.equal(await page.locator('[data-test="designer-pattern"]').inputValue(), before, `${field} opens the designer with its text`)
    await page.locator('[data-test="designer-pattern"]').fill(after)
    await page.locator('[data-test="designer-save"]').click()
    await dialog.waitFor({ state: 'hidden' })
    assert.equal(await input.inputValue(), after)
  }
  assert.equal(await page.locator('[data-test="window-start-token"]').inputValue(), 'job (\\d+) finished')
  assert.equal(await page.locator('[data-test="pattern"]').inputValue(), 'user', 'the primary pattern is left alone')
  // After a token, the tools button of the pattern targets the primary pattern again.
  await page.locator('[data-test="pattern-tools"]').click()
  await page.getByRole('menuitem', { name: 'Regex Designer...' }).click()
  await dialog.waitFor()
  assert.equal(await page.locator('[data-test="designer-pattern"]').inputValue(), 'user')
  assert.deepEqual(problems, [])
  await page.close()
})
