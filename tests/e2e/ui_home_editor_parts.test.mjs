// The home tab and the node editor as they show, in a real browser at 1400
// by 900: the workspace's Unsaved badge beside its heading, the toolbar on
// one line once Run All has reported, the logo of each colour scheme (also
// in About), a child filter's fixed search type apart from the result view,
// and the table definition's help button opening the table's own help.
// Screenshots go to SABLEMOOR_SHOTS_DIR or a printed folder.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { dialogOpened, browserFixture, openSession } from './browser.mjs'

const fx = browserFixture({
  shots: 'home-editor',
  testToken: 'ui-home-editor-token',
  log: { file: 'parts.log', text: Array.from({ length: 30 }, (_, i) => `request r${i + 1} status ${200 + (i % 3)} took ${(i + 1) * 10}ms`).join('\n') + '\n' },
})
const { skip, shots } = fx

const noHostDialog = (url, status) => status === 400 && /\/shell\/dialog_(open|save)$/.test(url)
async function openPage() {
  const opened = await fx.openPage({ allowed: noHostDialog })
  await opened.page.waitForFunction(() => !!window.__tarnvaleTest__)
  return opened
}
const control = (page, id, value) => page.evaluate(([i, v]) => window.__tarnvaleTest__.controls.invoke(i, v), [id, value])
const dialogNamed = (page, header) => page.locator('.p-dialog').filter({ has: page.locator('.p-dialog-title', { hasText: header }) })
const setScheme = (page, dark) => page.evaluate((d) => document.documentElement.classList.toggle('dark-mode', d), dark)
// Which of the two logos inside `root` is shown.
const shownLogos = (page, root) => page.evaluate((sel) => [...document.querySelectorAll(`${sel} .app-logo img`)]
  .filter((img) => img.getBoundingClientRect().width > 0 && img.complete && img.naturalWidth > 0)
  .map((img) => img.getAttribute('data-test')), root)

test('the home tab: Unsaved badge by the heading, one toolbar line after Run All, a logo per scheme', { skip, timeout: 120000 }, async () => {
  const { page, problems } = await openPage()
  try {
    for (const [dark, logo] of [[false, 'logo-light'], [true, 'logo-dark']]) {
      await setScheme(page, dark)
      assert.deepEqual(await shownLogos(page, '.nav'), [logo], `the ${dark ? 'dark' : 'light'} scheme's logo on the home tab`)
    }
    await openSession(page, fx.logPath)
    await control(page, 'app.selectHomeTab')
    await page.locator('[data-test="workspace-path"]').fill(join(fx.dir, 'parts.tvworkspace'))
    const badge = page.locator('[data-test="workspace-unsaved"]')
    await badge.waitFor()
    assert.equal(await badge.textContent(), '● Unsaved')
    assert.equal(await badge.getAttribute('title'), 'Unsaved workspace changes')
    // The badge sits on the heading's line, right of it.
    const [heading, mark] = await Promise.all([page.getByRole('heading', { name: 'My Workspace' }).boundingBox(), badge.boundingBox()])
    assert.ok(mark.x > heading.x + heading.width && mark.y < heading.y + heading.height && mark.y + mark.height > heading.y,
      `badge ${JSON.stringify(mark)} beside heading ${JSON.stringify(heading)}`)

    await page.locator('[data-test="run-all"]').click()
    const runAll = page.locator('[data-test="run-all-dialog"]')
    await runAll.waitFor()
    await runAll.getByText('1/1', { exact: true }).waitFor({ timeout: 60000 })
    await page.keyboard.press('Escape')
    await runAll.waitFor({ state: 'hidden' })
    await page.locator('[data-test="run-all-status"]').waitFor()
    await badge.waitFor()
    // Every item of the toolbar on one line, every button's label unbroken.
    const line = await page.locator('[data-test="run-all"]').evaluate((el) => {
      const bar = el.parentElement
      const items = [...bar.children].map((c) => c.getBoundingClientRect())
      const buttons = [...bar.querySelectorAll('.p-button-label')].map((l) => [l.textContent, l.getClientRects().length, l.getBoundingClientRect().height])
      return { tops: items.map((r) => Math.round(r.top + r.height / 2)), height: bar.getBoundingClientRect().height, buttons,
        overflow: bar.scrollWidth > bar.clientWidth + 1 }
    })
    assert.equal(new Set(line.tops).size, 1, `toolbar items on one line: ${JSON.stringify(line)}`)
    const lineHeight = Math.min(...line.buttons.map((b) => b[2]))
    for (const [label, , h] of line.buttons) assert.ok(h < lineHeight * 1.5, `"${label}" on one line (${h} px)`)
    assert.equal(line.overflow, false)
    await page.screenshot({ path: join(shots, 'home-toolbar.png') })

    // About shows the logo of the scheme too.
    await control(page, 'app.about')
    await page.locator('[data-test="about"]').waitFor()
    for (const [dark, logo] of [[true, 'logo-dark'], [false, 'logo-light']]) {
      await setScheme(page, dark)
      assert.deepEqual(await shownLogos(page, '[data-test="about"]'), [logo], `the ${dark ? 'dark' : 'light'} scheme's logo in About`)
    }
    await page.screenshot({ path: join(shots, 'about-light.png') })
    assert.deepEqual(problems, [])
  } finally {
    await page.context().close()
  }
})

test("a child filter's editor: its fixed type apart from the result view; the table definition's help is the table's", { skip, timeout: 120000 }, async () => {
  const { page, problems } = await openPage()
  try {
    await openSession(page, fx.logPath)
    const screen = page.locator('[data-test="analysis-screen"]:visible')
    await screen.locator('[data-node-id="root"]').getByTitle('Add child filter').click()
    await screen.locator('[data-test="pattern"]').fill('status (\\d+)')
    await screen.locator('[data-test="apply"]').click()
    await screen.locator('[data-test="run"]').waitFor()
    const parent = await screen.locator('[data-node-id]:not([data-node-id="root"])').first().getAttribute('data-node-id')
    await screen.locator(`[data-node-id="${parent}"]`).getByTitle('Add child filter').click()
    const fixed = screen.locator('[data-test="fixed-search-type"]')
    await fixed.waitFor()
    const label = screen.locator('[data-test="result-view"]').getByText('Show results as:', { exact: true })
    const [a, b] = await Promise.all([fixed.boundingBox(), label.boundingBox()])
    assert.ok(b.x - (a.x + a.width) >= 12, `a gap of ${b.x - (a.x + a.width)} px between "Regex" and "Show results as:"`)
    await screen.locator('label[for="rv-table"]').click()
    await screen.locator('[data-test="table-definition"]').getByTitle('Table column definition help').click()
    const help = dialogNamed(page, 'Table Column Definition Help')
    await dialogOpened(help)
    assert.equal(Math.round((await help.boundingBox()).width), 660)
    assert.deepEqual(await help.locator('h4').allTextContents(), ['Headers & Capture refs', 'Capture ref types', 'Range bracket syntax — auto-expand columns',
      'Coalesce (multi-pattern nodes)', 'Sub-row mode', 'Column types — numeric sorting', 'Column widths, sorting & filtering'])
    assert.equal(await dialogNamed(page, 'Search, Replace & Transformation Help').count(), 0)
    await page.screenshot({ path: join(shots, 'table-column-help.png') })
    await help.locator('.p-dialog-footer').getByRole('button', { name: 'Close' }).click()
    await help.waitFor({ state: 'hidden' })
    await page.screenshot({ path: join(shots, 'child-editor.png') })
    assert.deepEqual(problems, [])
  } finally {
    await page.context().close()
  }
})
