// What a new user meets first, in a real browser over the bridge: Escape on
// stacked dialogs, the About dialog's maker and terms, the workspace path
// field, the node editor's window block, a new report's format, the table
// pane's chat and bell, the tree menu's chart submenu, the Run All bar and
// chart text in the light scheme. Screenshots go to SABLEMOOR_SHOTS_DIR or
// a printed folder.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { repoRoot, settled } from './harness.mjs'
import { watchPageProblems, dialogOpened, browserFixture, openSession } from './browser.mjs'

const fx = browserFixture({
  shots: 'first-use',
  testToken: 'ui-first-use-token',
  log: { file: 'first.log', text: Array.from({ length: 20 }, (_, i) => `request r${i + 1} took ${(i + 1) * 10}ms`).join('\n') + '\n' },
})
const { skip, shots } = fx
const sessionId = 'ra_1'

// A plain browser has no native file dialogs: the page asks in its own field.
const noHostDialog = (url, status) => status === 400 && /\/shell\/dialog_(open|save)$/.test(url)
async function openPage() {
  const page = await fx.browser.newPage({ viewport: { width: 1400, height: 900 } })
  const problems = watchPageProblems(page, noHostDialog)
  await page.goto(fx.app.url)
  await page.waitForFunction(() => !!window.__tarnvaleTest__)
  return { page, problems }
}
const invoke = (page, name, args) => page.evaluate(([n, a]) => window.__tarnvaleTest__.invoke(n, a), [name, args])
const control = (page, id, value) => page.evaluate(([i, v]) => window.__tarnvaleTest__.controls.invoke(i, v), [id, value])
const dialogNamed = (page, header) => page.locator('.p-dialog').filter({ has: page.locator('.p-dialog-title', { hasText: header }) })

async function newSession(page) {
  await openSession(page, fx.logPath)
}

test('Escape closes the topmost dialog only', { skip, timeout: 60000 }, async () => {
  const { page, problems } = await openPage()
  try {
    // The path prompt over New Session.
    await page.locator('[data-test="add-session"]').click()
    const newSession = dialogNamed(page, 'New Session')
    await dialogOpened(newSession)
    await newSession.getByRole('button', { name: 'Browse' }).first().click()
    const prompt = page.locator('[data-test="path-prompt"]')
    await prompt.waitFor()
    assert.equal(await prompt.getAttribute('placeholder'), '/path/to/file')
    await page.screenshot({ path: join(shots, 'prompt-over-new-session.png') })
    await page.keyboard.press('Escape')
    await prompt.waitFor({ state: 'hidden' })
    assert.equal(await newSession.isVisible(), true, 'New Session stays open under the prompt')
    await page.keyboard.press('Escape')
    await newSession.waitFor({ state: 'hidden' })

    // The help export's folder prompt over the help browser: the prompt says
    // folder, and Escape leaves the help browser open.
    await control(page, 'app.help')
    const help = page.locator('.help-documentation-dialog')
    await dialogOpened(help)
    const search = help.getByPlaceholder('Search documentation')
    await search.fill('token')
    await page.locator('[data-test="help-export"]').click()
    await prompt.waitFor()
    assert.equal(await prompt.getAttribute('placeholder'), '/path/to/folder')
    await page.keyboard.press('Escape')
    await prompt.waitFor({ state: 'hidden' })
    assert.equal(await help.isVisible(), true, 'the help browser stays open under the prompt')
    assert.equal(await search.inputValue(), 'token', 'the Escape was the prompt\'s, not the search field\'s')
    // Then the help browser's own Escape: the query first, the dialog next.
    await page.keyboard.press('Escape')
    assert.equal(await search.inputValue(), '')
    assert.equal(await help.isVisible(), true)
    await page.keyboard.press('Escape')
    await help.waitFor({ state: 'hidden' })
    assert.deepEqual(problems, [])
  } finally {
    await page.close()
  }
})

test('About names the project and shows its licence as the terms of use', { skip, timeout: 60000 }, async () => {
  const { page, problems } = await openPage()
  try {
    const year = String(new Date().getFullYear())
    await control(page, 'app.about')
    const about = page.locator('[data-test="about"]')
    await dialogOpened(about)
    const maker = page.locator('[data-test="about-maker"]')
    assert.match(await maker.innerText(), /The Sablemoor project/)
    assert.equal(await page.locator('[data-test="about-copyright"]').innerText(), `© ${year} The Sablemoor project.`)
    // No web site, support address or trademark that does not exist.
    assert.equal(await about.locator('section.about a').count(), 0)
    assert.doesNotMatch(await about.locator('section.about').innerText(), /trademark|@|www\.|https?:/i)
    await page.screenshot({ path: join(shots, 'about.png') })

    await page.locator('[data-test="about-tab-terms"]').click()
    const terms = page.locator('[data-test="about-terms"]')
    await terms.waitFor()
    assert.equal(await terms.locator('h3').innerText(), 'Terms of Use & License Agreement')
    assert.match(await terms.innerText(), new RegExp(`Effective Date: ${year}`))
    assert.match(await terms.innerText(), /Copyright \(c\) 2026 The Sablemoor project/)
    // The numbered sections are the licence file's paragraphs.
    const licence = readFileSync(join(repoRoot, 'LICENSE'), 'utf8').split(/\n\s*\n/).slice(2).map((p) => p.replace(/\s+/g, ' ').trim())
    assert.equal(licence.length, 3)
    assert.deepEqual(await terms.locator('ol > li').allInnerTexts(), licence)
    await page.screenshot({ path: join(shots, 'about-terms.png') })
    assert.deepEqual(problems, [])
  } finally {
    await page.close()
  }
})

test('the workspace path field, the window hint, a new report, the table pane, the chart menu, Run All and a light chart', { skip, timeout: 240000 }, async () => {
  const { page, problems } = await openPage()
  try {
    // The home tab's path row.
    const field = page.locator('[data-test="workspace-path"]')
    assert.equal(await field.getAttribute('placeholder'), 'untitled.tvworkspace')
    assert.equal(await field.getAttribute('title'), 'Path the workspace (.tvworkspace) is saved to')
    assert.equal(await page.locator('[data-test="workspace-path-open"]').getAttribute('title'), 'Open an existing workspace (.tvworkspace)')
    assert.equal(await page.locator('[data-test="workspace-path-save-as"]').getAttribute('title'), 'Save workspace as (.tvworkspace)')

    await newSession(page)
    await page.screenshot({ path: join(shots, 'analysis-screen-fresh.png') })

    // A search node over the requests with a window block.
    await page.locator('[data-node-id="root"]').getByTitle('Add child filter').click()
    await page.locator('[data-test="pattern"]').fill('request (\\w+) took (\\d+)ms')
    await page.locator('[data-test="node-summary"]').fill('Requests')
    // At the default window size the editor's header keeps the label and
    // its buttons on one row.
    const tops = await Promise.all(['node-summary', 'apply', 'apply-run'].map((t) =>
      page.locator(`[data-test="${t}"]`).evaluate((el) => Math.round(el.getBoundingClientRect().top))))
    assert.ok(Math.max(...tops) - Math.min(...tops) <= 6, `the editor header wraps: tops ${tops}`)
    assert.ok(await page.locator('[data-test="node-summary"]').evaluate((el) => el.getBoundingClientRect().width) >= 120, 'the label field is cramped')
    await page.getByRole('button', { name: 'Window' }).click()
    assert.equal(await page.locator('[data-test="window-hint"]').innerText(),
      'Searches content between the first start-token match and the first end-token match (empty end = search to end of data). Use the offset fields to extend the window N lines before the start anchor and/or M lines after the end anchor.')
    await page.screenshot({ path: join(shots, 'node-editor-window.png') })
    await page.locator('[title="Remove search window"]').click()
    await page.locator('[data-test="apply"]').click()
    await page.locator('[data-test="run"]').waitFor()

    // A report added from the tree's menu has no output format until one is chosen.
    await page.locator('[data-node-id="root"]').click({ button: 'right' })
    await page.getByRole('menuitem', { name: 'Add report' }).click()
    const report = await settled(async () => (await invoke(page, 'ra_get_tree', { sessionId })).find((n) => n.nodeKind === 'report'), Boolean)
    assert.ok(report, 'no report node was added')
    assert.equal('reportOutputFormat' in report, false, JSON.stringify(report))

    // The table view: its pane has the chat and bell buttons.
    await invoke(page, 'ra_update_node', { sessionId, nodeId: 'node_1', pattern: 'request (\\w+) took (\\d+)ms', replacement: '', searchType: 'pcre2',
      resultView: 'table', summary: 'Requests',
      tableConfig: { tableName: '', columns: [{ header: 'Request', captureRef: '1' }, { header: 'Duration', captureRef: '2' }], subRowMode: false } })
    await page.locator('[data-node-id="node_1"] .label').click()
    await page.locator('[data-test="run"]').click()
    await page.locator('[data-node-id="node_1"]').getByText('Requests (20)').waitFor({ timeout: 30000 })
    await page.getByText('Running Regex Analysis').waitFor({ state: 'hidden' })
    await page.locator('[data-node-id="node_1"] .label').click()
    const pane = page.locator('[data-test="table-pane"]')
    await pane.waitFor()
    assert.equal(await pane.locator('[data-test="pane-chat"]').getAttribute('title'), 'Start the MCP server in Preferences to enable chat')
    assert.match(await pane.locator('[data-test="pane-bell"]').getAttribute('title'), /^Notifications/)
    await page.screenshot({ path: join(shots, 'table-pane.png') })

    // One click on "Add chart" opens its submenu.
    await page.locator('[data-node-id="node_1"]').click({ button: 'right' })
    await page.getByRole('menuitem', { name: 'Add chart  (Table view required)' }).click()
    await page.getByRole('menuitem', { name: 'Histogram' }).waitFor({ timeout: 5000 })
    await page.getByRole('menuitem', { name: 'Histogram' }).click()
    await page.locator('[data-test="chart-editor"]').waitFor()

    // The chart in the light scheme: its axis text sits on the dark plot colour.
    await control(page, 'app.preferences', 'presentation')
    const prefs = page.locator('[data-test="preferences"]')
    await dialogOpened(prefs)
    await page.evaluate(() => {
      document.documentElement.classList.remove('dark-mode')
      document.documentElement.dataset.colorScheme = 'light'
      window.dispatchEvent(new CustomEvent('tv-theme-change'))
    })
    await page.keyboard.press('Escape')
    await prefs.waitFor({ state: 'hidden' })
    const tree = await invoke(page, 'ra_get_tree', { sessionId })
    const chartId = tree.find((n) => n.nodeKind === 'graph').id
    await page.locator(`[data-node-id="${chartId}"] .label`).click()
    await page.locator('[data-test="graph-plot"] .xtick text').first().waitFor({ timeout: 30000 })
    const contrast = await page.evaluate(() => {
      const rgb = (c) => c.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number)
      const lum = ([r, g, b]) => {
        const f = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4)
        return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b)
      }
      const text = document.querySelector('[data-test="graph-plot"] .xtick text')
      // the nearest painted background behind the axis text
      let el = text.closest('[data-test="graph-plot"]')
      let bg = getComputedStyle(el).backgroundColor
      while (el && /rgba\(0, 0, 0, 0\)|transparent/.test(bg)) {
        el = el.parentElement
        bg = el ? getComputedStyle(el).backgroundColor : 'rgb(255, 255, 255)'
      }
      const [a, b] = [lum(rgb(text.style.fill || getComputedStyle(text).fill)), lum(rgb(bg))]
      return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)
    })
    await page.screenshot({ path: join(shots, 'chart-light.png') })
    assert.ok(contrast >= 4.5, `axis text contrast ${contrast.toFixed(2)} in the light scheme`)

    // Run All: the bar's fill is not animated behind its printed value.
    await page.evaluate(() => {
      document.documentElement.classList.add('dark-mode')
      document.documentElement.dataset.colorScheme = 'dark'
    })
    await control(page, 'app.selectHomeTab')
    await field.fill('/tmp/first-use.tvworkspace')
    await page.locator('[data-test="workspace-unsaved"]').waitFor()
    await page.locator('[data-test="run-all"]').click()
    const runAll = page.locator('[data-test="run-all-dialog"]')
    await runAll.waitFor()
    await runAll.getByText('1/1', { exact: true }).waitFor({ timeout: 60000 })
    const bar = runAll.locator('[data-test="run-all-progress"] .p-progressbar-value')
    assert.equal(await bar.evaluate((el) => getComputedStyle(el).transitionDuration), '0s')
    const [fill, track] = await Promise.all([bar.evaluate((el) => el.getBoundingClientRect().width),
      runAll.locator('[data-test="run-all-progress"]').evaluate((el) => el.getBoundingClientRect().width)])
    assert.ok(Math.abs(fill - track) <= 1, `the bar reads 100 % and is ${fill} of ${track} px filled`)
    await page.screenshot({ path: join(shots, 'run-all.png') })
    assert.deepEqual(problems, [])
  } finally {
    await page.close()
  }
})
