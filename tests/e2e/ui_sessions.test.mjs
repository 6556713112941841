// The sessions as a user meets them in a real browser: a command row runs
// its command (after consent) when its root is run, the tab's "*" follows
// tree edits, loading a filter file over an edited tree asks, a recent item
// of an open log switches to its tab, a reload brings the tabs back, the
// viewer's bell opens the history, and a long tab strip shows the selected
// tab. Without a window the host has no dialogs: the one refused dialog
// call is the only failed request allowed. Screenshots go to a printed
// folder outside the repository (SABLEMOOR_UI_SHOTS names another).
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { settled } from './harness.mjs'
import { watchPageProblems, browserFixture, openSession } from './browser.mjs'

const fx = browserFixture({
  shots: 'ui-sessions',
  log: { file: 'app.log', text: Array.from({ length: 200 }, (_, i) => `line ${i} ${i % 3 ? 'INFO' : 'ERROR'} item-${i}`).join('\n') + '\n' },
})
const { skip, shots } = fx

// Without a window the host refuses its file dialogs once; the page then
// asks in its own field.
let dialogRefusals = 0
const refusedDialog = (url, status) => status === 400 && /\/shell\/dialog_(open|save)$/.test(url) && ++dialogRefusals === 1

const visible = (page, sel) => page.locator(`${sel}:visible`)
const tabTexts = (page) => page.locator('[data-test="session-tab"]').allInnerTexts()

async function newSession(page, { path, command, filter }) {
  if (await page.locator('[data-test="home-tab"]').count() === 0) await page.locator('.tab').first().click()
  await openSession(page, command ?? path, { command: !!command, filter })
}

test('command rows, dirty tabs, filter loads, recent items, reload, bell, long tab strip', { skip, timeout: 180000 }, async () => {
  const context = await fx.browser.newContext({ viewport: { width: 1400, height: 900 } })
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: fx.app.origin })
  const page = await context.newPage()
  const problems = watchPageProblems(page, refusedDialog)
  await page.goto(fx.app.url)

  // A command row: "Not run yet" on Home until its root is run, which asks
  // for consent and then runs the command.
  await newSession(page, { command: "printf 'alpha\\nbeta\\ngamma\\n'" })
  await page.locator('.tab').first().click()
  await page.locator('[data-test="row-status"]').first().getByText('Not run yet').waitFor()
  await page.screenshot({ path: join(shots, 'sessions-command-not-run.png') })
  await page.locator('[data-test="session-tab"]').first().click()
  await visible(page, '[data-node-id="root"]').getByTitle('Run from here').click()
  await page.locator('[data-test="consent-dialog"]').waitFor()
  await page.screenshot({ path: join(shots, 'sessions-consent.png') })
  await page.locator('[data-test="consent-once"]').click()
  await visible(page, '[data-test="file-pane"]').getByText('3 lines').waitFor()
  await page.locator('.tab').first().click()
  await page.locator('[data-test="row-status"]').first().getByText('OK').waitFor()

  // A file row saved to a filter file: clean; a node added: "*"; saved
  // again by its tab's close dialog, then a node deleted: "*" again.
  const filterPath = join(fx.dir, 'app.tvfilter')
  await newSession(page, { path: fx.logPath, filter: filterPath })
  assert.deepEqual(await tabTexts(page), ["[cmd] printf 'alpha\\nbeta\\ngamma\\n' ×", 'app.log ×'])
  await visible(page, '[data-node-id="root"]').getByTitle('Add child filter').click()
  await visible(page, '[data-test="pattern"]').fill('ERROR')
  await visible(page, '[data-test="apply"]').click()
  await page.locator('[data-test="session-tab"]').getByText('* app.log').waitFor()
  await visible(page, '[data-test="save-session"]').click()
  await page.locator('[data-test="path-prompt"]').fill(filterPath)
  await page.locator('[data-test="path-prompt-ok"]').click()
  // The file exists (the new session wrote it): replaced once agreed.
  await page.locator('[data-test="replace-prompt-ok"]').click()
  await page.locator('[data-test="session-tab"]').getByText(/^app\.log/).waitFor()
  await visible(page, '[data-node-id="node_1"]').getByTitle('Delete').click()
  await page.locator('[data-test="session-tab"]').getByText('* app.log').waitFor()
  await page.screenshot({ path: join(shots, 'sessions-dirty-after-delete.png') })

  // Loading the filter file over the edited tree asks first; Cancel keeps
  // the tree, the second answer loads the saved node back.
  await visible(page, '[title="Load session"]').click()
  await page.locator('[data-test="path-prompt"]').fill(filterPath)
  await page.locator('[data-test="path-prompt-ok"]').click()
  await page.locator('[data-test="replace-tree-dialog"]').waitFor()
  await page.screenshot({ path: join(shots, 'sessions-replace-question.png') })
  await page.locator('[data-test="replace-tree-dialog"]').getByRole('button', { name: 'Cancel' }).click()
  await page.locator('[data-test="replace-tree-dialog"]').waitFor({ state: 'hidden' })
  assert.equal(await visible(page, '[data-node-id="node_1"]').count(), 0)
  await visible(page, '[title="Load session"]').click()
  await page.locator('[data-test="path-prompt-ok"]').click()
  await page.locator('[data-test="replace-tree"]').click()
  await visible(page, '[data-node-id="node_1"]').waitFor()
  await page.locator('[data-test="session-tab"]').getByText(/^app\.log/).waitFor()

  // The Recent entry of the open log switches to its tab.
  await page.locator('.tab').first().click()
  await page.locator('[data-test="recent"] .recent-item').first().click()
  await visible(page, '[data-node-id="node_1"]').waitFor()
  await page.screenshot({ path: join(shots, 'sessions-recent.png') })
  assert.equal((await tabTexts(page)).length, 2)
  await page.locator('.tab').first().click()
  assert.equal(await page.locator('[data-test="workspace-table"] tbody tr').count(), 2)
  await page.locator('[data-test="session-tab"]').nth(1).click()

  // The viewer's bell opens the notification history.
  await visible(page, '[data-test="file-pane"] .bell .p-button').click()
  await page.getByRole('dialog', { name: 'Notification History' }).waitFor()
  await page.screenshot({ path: join(shots, 'sessions-history.png') })
  await page.keyboard.press('Escape')

  // A reload: the back end still has both sessions, and the tabs come back.
  const before = await tabTexts(page)
  const beforeReload = problems.length
  await page.reload()
  await page.locator('[data-test="session-tab"]').nth(1).waitFor()
  // Requests still in flight when the page goes away are aborted by the
  // browser itself; only other problems of the reload count.
  const ofReload = problems.splice(beforeReload).filter((p) => !/net::ERR_ABORTED/.test(p))
  problems.push(...ofReload)
  assert.deepEqual(await tabTexts(page), before)
  await visible(page, '[data-node-id="node_1"]').waitFor()
  await page.screenshot({ path: join(shots, 'sessions-after-reload.png') })

  // The results of the node (67 ERROR lines): Ctrl+End shows their last
  // screenful, Ctrl+C copies a result row through the page.
  await visible(page, '[data-node-id="node_1"] .label').click()
  await visible(page, '[data-node-id="node_1"]').getByTitle('Run from here').click()
  await visible(page, '[data-test="result-count"]').getByText('67 lines').waitFor()
  await page.getByText('Running Regex Analysis').waitFor({ state: 'hidden' })
  const results = visible(page, '[data-test="result-pane"] canvas')
  await results.click({ position: { x: 200, y: 10 } })
  await page.keyboard.press('Control+End')
  const host = visible(page, '[data-test="result-pane"] .log-canvas-host')
  const shown = await settled(() => host.evaluate((el) => ({ first: Number(el.dataset.firstLine), last: Number(el.dataset.lastLine) })), (s) => s.last === 66)
  assert.equal(shown.last, 66)
  assert.ok(shown.first > 0 && shown.first < 66, `Ctrl+End shows result rows ${shown.first}-${shown.last}`)
  await page.screenshot({ path: join(shots, 'sessions-results-end.png') })
  const box = await results.boundingBox()
  await results.click({ position: { x: 200, y: box.height / 2 }, clickCount: 3 })
  await page.keyboard.press('Control+c')
  const copied = await settled(() => page.evaluate(() => navigator.clipboard.readText()), Boolean)
  assert.match(copied, /^line (\d+) ERROR item-\1$/)

  // Many tabs in a small window: each new tab is scrolled into view.
  await page.setViewportSize({ width: 800, height: 600 })
  for (let i = 0; i < 8; i++) await newSession(page, { path: fx.logPath })
  const strip = await page.locator('[data-test="tab-strip"]').boundingBox()
  const active = await page.locator('[data-test="session-tab"].active').boundingBox()
  assert.ok(active.x >= strip.x - 1 && active.x + active.width <= strip.x + strip.width + 1, `active tab at ${active.x}+${active.width}, strip ${strip.x}+${strip.width}`)
  const scroll = await page.locator('[data-test="tab-strip"]').evaluate((el) => [el.scrollLeft, el.scrollWidth > el.clientWidth])
  assert.deepEqual(scroll.map((v, i) => (i === 0 ? v > 0 : v)), [true, true])
  await visible(page, '[data-test="pattern"]').count()
  await page.screenshot({ path: join(shots, 'sessions-small-window.png') })

  assert.deepEqual(problems, [])
  await context.close()
})
