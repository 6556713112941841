// The report template editor's text styling and the generated output's
// files in a real browser over the bridge: fonts, size, colours, alignment
// and indent stored in the template; "Save As" writing the generated HTML
// where the user asks; "Auto save" with a path built from tags in the path
// builder, expanded by the back end when the report is generated after a
// run. Screenshots go to SABLEMOOR_SHOTS_DIR or a printed folder.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync, existsSync, readdirSync } from 'node:fs'
import { join } from 'node:path'
import { settled } from './harness.mjs'
import { dialogOpened, browserFixture, openSessionPage, addSummaryChild, runUntilNodeShows } from './browser.mjs'

let reports
const outputLines = []
for (let i = 1; i <= 6; i++) outputLines.push(`INFO step ${i}`, `ERROR code${i} failed`)
const fx = browserFixture({
  shots: 'ui-report-output',
  testToken: 'ui-report-output-token',
  // a colon in the log's name: the auto-save path makes it file-safe
  log: { file: 'svc:1.log', text: outputLines.join('\n') + '\n' },
  setup: async ({ app }) => {
    reports = join(app.home, 'Reports')
    mkdirSync(reports)
    assert.equal(await app.call('prefs_save', { prefs: { data: { reportDirectory: reports } } }), null)
  },
})
const { skip, shots } = fx
const sessionId = 'ra_1'
const resultsToken = '{{report:searchResults nodeId="node_1" mode="auto" pdf_fontsize="9" html_fontsize="9"}}'

const invoke = (page, name, args) => page.evaluate(([n, a]) => window.__tarnvaleTest__.invoke(n, a), [name, args])
const pad = (n) => String(n).padStart(2, '0')
const fileDate = (d) => `${d.getFullYear()}_${pad(d.getMonth() + 1)}_${pad(d.getDate())}`
async function poll(what, fn, ms = 30000) {
  const v = await settled(fn, Boolean, ms)
  if (!v) throw new Error(`timed out waiting for ${what}`)
  return v
}

test('template styling, Save As, and Auto save with a tag-built path after a run', { skip, timeout: 300000 }, async () => {
  const { page, problems } = await openSessionPage(fx)

  // A search node over the errors, a report and a global variable, then a run.
  await addSummaryChild(page, 'ERROR (\\w+) failed', 'Errors')
  const reportId = await invoke(page, 'ra_add_report', { sessionId, name: 'Error report' })
  await invoke(page, 'ra_set_user_variable', { sessionId, name: 'build', value: 'b:42' })
  await runUntilNodeShows(page, 'node_1', 'Errors (6)')
  let tree = await invoke(page, 'ra_get_tree', { sessionId })
  const children = tree.find((n) => n.id === reportId).children.map((id) => tree.find((n) => n.id === id))
  const templateId = children.find((n) => n.nodeKind === 'reportTemplate').id
  const generatedId = children.find((n) => n.nodeKind === 'reportGenerated').id

  // The template: a heading line styled from the toolbar, then the results.
  await page.locator(`[data-node-id="${reportId}"] .label`).click()
  const expander = page.locator(`[data-node-id="${reportId}"]`).locator('xpath=ancestor::*[contains(@class,"p-tree-node-content")][1]').locator('.p-tree-node-toggle-button')
  if (!(await page.locator(`[data-node-id="${templateId}"]`).isVisible())) await expander.click()
  await page.locator(`[data-node-id="${templateId}"] .label`).click()
  const editable = page.locator('[data-test="template-editable"]')
  await editable.waitFor()
  await editable.click()
  await page.keyboard.press('Control+A')
  await page.keyboard.type('Failed steps')
  await page.keyboard.press('Control+A')
  await page.locator('[data-test="template-font-family"]').click()
  await page.getByRole('option', { name: 'Georgia' }).click()
  const size = page.locator('[data-test="template-font-size"] input')
  await size.fill('22')
  await size.press('Enter')
  await page.locator('[data-test="template-text-colour"]').click()
  await page.locator('[data-test="text-colour-swatches"] [title="#c0392b"]').click()
  await page.screenshot({ path: join(shots, 'template-toolbar-colours.png') })
  await page.keyboard.press('Escape')
  await page.locator('[data-test="template-highlight"]').click()
  await page.locator('[data-test="highlight-swatches"] [title="#fdf2b8"]').click()
  await page.keyboard.press('Escape')
  await page.locator('[data-test="template-align"]').click()
  await page.getByRole('menuitem', { name: 'Center' }).waitFor()
  await page.screenshot({ path: join(shots, 'template-align-menu.png') })
  await page.getByRole('menuitem', { name: 'Center' }).click()
  // the second paragraph: indented once, holding the results token
  await editable.click()
  await page.keyboard.press('Control+End')
  await page.keyboard.press('Enter')
  await page.keyboard.type('Rows: ')
  await page.locator('[data-test="template-align"]').click()
  await page.getByRole('menuitem', { name: 'Increase indent' }).click()
  await page.locator('[data-test="template-insert"]').click()
  await page.getByRole('menuitem', { name: 'Filter results…' }).click()
  await page.locator('[data-test="results-node"]').click()
  await page.getByRole('option', { name: 'Errors' }).click()
  await page.locator('[data-test="dialog-insert"]').click()
  // the toolbar follows the caret back into the styled line
  await editable.getByText('Failed steps').click()
  await poll('the toolbar to show the styled line', async () =>
    (await page.locator('[data-test="template-font-family"]').textContent()).includes('Georgia') && (await size.inputValue()) === '22px')
  await page.screenshot({ path: join(shots, 'template-toolbar.png') })
  await page.setViewportSize({ width: 900, height: 700 })
  for (const control of ['template-insert', 'template-apply', 'template-align']) {
    const box = await page.locator(`[data-test="${control}"]`).boundingBox()
    assert.ok(box && box.x + box.width <= 900, `${control} is off screen in a narrow window`)
  }
  await page.screenshot({ path: join(shots, 'template-toolbar-narrow.png') })
  await page.setViewportSize({ width: 1400, height: 900 })
  await page.locator('[data-test="template-apply"]').click()
  // Until the applied template reaches the back end, the node holds the
  // text it was made with, which is not a stored document yet.
  const stored = await poll('the styled template', async () => {
    const text = await invoke(page, 'ra_get_template_doc', { sessionId, nodeId: templateId })
    if (!text.startsWith('{')) return null
    const doc = JSON.parse(text)
    return doc.root.children.length === 2 && doc.root.children[1].children?.length >= 2 ? doc : null
  })
  const [first, second] = stored.root.children
  assert.equal(first.format, 'center')
  assert.deepEqual(first.children.map((c) => [c.type, c.text]), [['text', 'Failed steps']])
  const style = Object.fromEntries(first.children[0].style.split(';').filter(Boolean).map((d) => d.split(':').map((x) => x.trim())))
  assert.deepEqual(style, { 'font-family': 'Georgia, serif', 'font-size': '22px', color: '#c0392b', 'background-color': '#fdf2b8' })
  assert.equal(second.indent, 1)
  assert.deepEqual(second.children.map((c) => c.text), ['Rows: ', resultsToken])

  // HTML output: the format choice stores the format and generates at once.
  await page.locator(`[data-node-id="${generatedId}"] .label`).click()
  await page.locator('[data-test="generated-format"]').click()
  await page.getByRole('option', { name: 'HTML' }).click()
  await page.locator('[data-test="generated-html"]').waitFor({ timeout: 60000 })
  let gen = await invoke(page, 'ra_get_generated_report', { sessionId, nodeId: generatedId })
  const generatedHtml = readFileSync(gen.outputPath, 'utf8')
  for (const row of ['code1', 'code6', 'Failed steps', '#c0392b']) assert.ok(generatedHtml.includes(row), `generated HTML lacks ${row}`)
  // nothing to regenerate right after a generation
  assert.equal(await page.locator('[data-test="regenerate"]').isDisabled(), true)

  // Save As: the page asks for the path (no window here) with report.html
  // in the report folder; the name without extension gets ".html" and
  // holds the generated file.
  await page.locator('[data-test="generated-save-as"]').click()
  const prompt = page.locator('[data-test="path-prompt"]')
  await prompt.waitFor()
  assert.equal(await prompt.inputValue(), join(reports, 'report.html'))
  await prompt.fill(join(reports, 'saved-copy'))
  await page.locator('[data-test="path-prompt-ok"]').click()
  const savedAs = join(reports, 'saved-copy.html')
  await poll('the saved copy', () => existsSync(savedAs))
  assert.equal(readFileSync(savedAs, 'utf8'), generatedHtml)

  // Auto save: the path is built from tags in the path builder.
  await page.locator('[data-test="generated-auto-save"]').click()
  await poll('auto save stored', async () => (await invoke(page, 'ra_get_generated_report', { sessionId, nodeId: generatedId })).autoSaveEnabled === true)
  await page.locator('[data-test="generated-build-path"]').click()
  const dialog = page.locator('[data-test="autosave-dialog"]')
  await dialogOpened(dialog)
  const pattern = dialog.locator('[data-test="autosave-pattern"]')
  const insertTag = async (...path) => {
    await dialog.locator('[data-test="autosave-insert-tag"]').click()
    for (const name of path.slice(0, -1)) await page.getByRole('menuitem', { name }).click()
    await page.getByRole('menuitem', { name: path.at(-1) }).click()
  }
  const typeAtEnd = async (t) => {
    await pattern.click()
    await pattern.press('End')
    await pattern.pressSequentially(t)
  }
  await insertTag('Report directory')
  await typeAtEnd('/')
  await insertTag('Log filename')
  await typeAtEnd('_')
  await insertTag('Global variable', 'build (= b:42)')
  await typeAtEnd('_')
  await insertTag('Date (file-safe)')
  await typeAtEnd('.html')
  const wantPattern = '{{report_autosave:reportDir}}/{{report_autosave:logFilename}}_{{report_autosave:globalVar name="build"}}_{{report_autosave:date}}.html'
  assert.equal(await pattern.inputValue(), wantPattern)
  const expanded = (d) => `${reports}/svc_1.log_b_42_${fileDate(d)}.html`
  const shownPreview = await dialog.locator('[data-test="autosave-preview"]').textContent()
  assert.ok([expanded(new Date()), expanded(new Date(Date.now() - 60000))].includes(shownPreview), shownPreview)
  await page.screenshot({ path: join(shots, 'autosave-path-dialog.png') })
  await dialog.locator('[data-test="autosave-apply"]').click()
  await dialog.waitFor({ state: 'hidden' })
  assert.equal(await page.locator('[data-test="generated-path-pattern"]').inputValue(), wantPattern)
  gen = await poll('the auto-save path stored', async () => {
    const g = await invoke(page, 'ra_get_generated_report', { sessionId, nodeId: generatedId })
    return g.autoSavePathPattern === wantPattern ? g : null
  })
  assert.equal(gen.autoSaveEnabled, true)

  // A run generates the report again; the back end saves the copy at the
  // expanded path (its extension already the format's).
  const before = new Date()
  await page.locator('[data-node-id="node_1"] .label').click()
  await page.locator('[data-test="run"]').click()
  await page.getByText('Running Regex Analysis').waitFor({ state: 'hidden', timeout: 30000 })
  const candidates = [expanded(before), expanded(new Date())]
  const autoSaved = await poll(`an auto-saved copy among ${readdirSync(reports)}`, () => candidates.find((p) => existsSync(p)))
  gen = await invoke(page, 'ra_get_generated_report', { sessionId, nodeId: generatedId })
  assert.equal(gen.autosavePath, autoSaved)
  const copy = readFileSync(autoSaved, 'utf8')
  assert.equal(copy, readFileSync(gen.outputPath, 'utf8'))
  for (const row of ['code1', 'code6', 'Failed steps']) assert.ok(copy.includes(row), `auto-saved copy lacks ${row}`)

  // The pane's help.
  await page.locator(`[data-node-id="${generatedId}"] .label`).click()
  await page.locator('[data-test="generated-help"]').click()
  const help = page.locator('[data-test="report-generation-help"]')
  await help.getByText('Report Generation Help').waitFor()
  for (const h of ['Generated Output panel', 'Output format', 'Save As', 'Auto save', 'Status indicator']) await help.getByRole('heading', { name: h }).waitFor()
  await help.locator('.p-dialog-footer').getByRole('button', { name: 'Close' }).click()
  await help.waitFor({ state: 'hidden' })

  assert.deepEqual(problems, [])
})
