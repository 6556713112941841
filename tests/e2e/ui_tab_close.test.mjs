// Closing a session tab in a real browser: a tab without changes closes at
// once by its ×; with unsaved changes the question comes first, where
// Cancel keeps the tab and Discard closes it; Ctrl+W asks the same of the
// shown tab and closes nothing while the home tab shows.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserFixture, openSession } from './browser.mjs'

const fx = browserFixture({ log: { file: 'close.log', text: 'INFO start\nERROR disk full\nINFO done\n' } })
const { skip } = fx

const tabs = (page) => page.locator('[data-test="session-tab"]')
const question = (page) => page.getByRole('dialog', { name: 'Unsaved changes' })

async function addFilter(page) {
  const screen = page.locator('[data-test="analysis-screen"]:visible')
  await screen.locator('[data-node-id="root"]').getByTitle('Add child filter').click()
  await screen.locator('[data-test="pattern"]').fill('ERROR')
  await screen.locator('[data-test="apply"]').click()
  await tabs(page).getByText('* close.log').waitFor()
}

test('a tab closes by its ×, and a tab with unsaved changes asks first', { skip, timeout: 90000 }, async () => {
  const { context, page, problems } = await fx.openPage()
  await openSession(page, fx.logPath)
  await tabs(page).getByTitle('Close tab').click()
  await tabs(page).waitFor({ state: 'detached' })
  await page.locator('[data-test="home-tab"]').waitFor()

  await page.locator('[data-test="workspace-table"]').getByRole('button', { name: 'View' }).click()
  await addFilter(page)
  await tabs(page).getByTitle('Close tab').click()
  await question(page).getByText('“close.log” has unsaved session changes. Save before closing the tab?').waitFor()
  await question(page).getByRole('button', { name: 'Cancel' }).click()
  await question(page).waitFor({ state: 'hidden' })
  assert.equal(await tabs(page).count(), 1)
  await tabs(page).getByTitle('Close tab').click()
  await question(page).getByRole('button', { name: 'Discard' }).click()
  await tabs(page).waitFor({ state: 'detached' })
  await page.locator('[data-test="home-tab"]').waitFor()
  assert.deepEqual(problems, [])
  await context.close()
})

test('Ctrl+W asks about the shown tab and leaves the tabs alone on the home tab', { skip, timeout: 90000 }, async () => {
  const { context, page, problems } = await fx.openPage()
  await openSession(page, fx.logPath)
  await addFilter(page)
  await page.keyboard.press('Control+w')
  await question(page).getByRole('button', { name: 'Discard' }).click()
  await question(page).waitFor({ state: 'hidden' })
  await tabs(page).waitFor({ state: 'detached' })

  // On the home tab the shortcut closes nothing; Ctrl+T still opens a session.
  await openSession(page, fx.logPath)
  await page.locator('.tab').first().click()
  await page.locator('[data-test="home-tab"]').waitFor()
  await page.keyboard.press('Control+w')
  await page.keyboard.press('Control+t')
  const dialog = page.getByRole('dialog', { name: 'New Session' })
  await dialog.waitFor()
  await dialog.getByRole('button', { name: 'Cancel' }).click()
  await dialog.waitFor({ state: 'hidden' })
  await tabs(page).click()
  await page.locator('[data-test="analysis-screen"]:visible').waitFor()
  assert.equal(await tabs(page).count(), 1)
  assert.equal(await question(page).count(), 0)
  assert.deepEqual(problems, [])
  await context.close()
})
