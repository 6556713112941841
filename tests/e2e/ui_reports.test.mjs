// Reports in a real browser over the bridge: a search node shown as a table
// with a histogram chart under it, a report whose template is written in the
// template editor with a results token and a chart token, generated as PDF
// (its text holds the rows) and as HTML (the rows and the chart image are in
// the sanitised preview); a legacy HTML template is stored back as editor
// state. Screenshots go to SABLEMOOR_SHOTS_DIR or a printed folder.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync } from 'node:fs'
import { join } from 'node:path'
import { settled } from './harness.mjs'
import { browserFixture, openSessionPage, addSummaryChild, runUntilNodeShows } from './browser.mjs'

let pdftotext = true
try {
  execFileSync('pdftotext', ['-v'], { stdio: 'ignore' })
} catch {
  pdftotext = false
}
const reportLines = []
for (let i = 1; i <= 12; i++) reportLines.push(`12:00:${String(i).padStart(2, '0')} INFO request r${i} took ${i * 111}ms`, 'DEBUG tick')
const fx = browserFixture({ shots: 'ui-reports', testToken: 'ui-reports-token', log: { file: 'latency.log', text: reportLines.join('\n') + '\n' } })
const skip = fx.skip || (!pdftotext ? 'pdftotext is not installed' : false)
const { shots } = fx

const invoke = (page, name, args) => page.evaluate(([n, a]) => window.__tarnvaleTest__.invoke(n, a), [name, args])
const sessionId = 'ra_1'

test('a report with a results token and a chart token, generated as PDF and as HTML', { skip, timeout: 300000 }, async () => {
  const { page, problems } = await openSessionPage(fx)

  // The search node with a table of request and duration, a histogram of the
  // durations, and a report: set up over the bridge, then one run.
  await addSummaryChild(page, 'request (\\w+) took (\\d+)ms', 'Requests')
  await invoke(page, 'ra_update_node', { sessionId, nodeId: 'node_1', pattern: 'request (\\w+) took (\\d+)ms', replacement: '', searchType: 'pcre2',
    resultView: 'table', summary: 'Requests',
    tableConfig: { tableName: '', columns: [{ header: 'Request', captureRef: '1' }, { header: 'Duration', captureRef: '2' }], subRowMode: false } })
  const chartId = await invoke(page, 'ra_add_graph_node', { sessionId, parentId: 'node_1', chartType: 'histogram', summary: null })
  await invoke(page, 'ra_set_graph_config', { sessionId, nodeId: chartId, config: { chartType: 'histogram', yAxes: [{ captureRef: '2', label: 'Duration' }], binCount: 3, logScaleX: false, logScaleY: false } })
  const reportId = await invoke(page, 'ra_add_report', { sessionId, name: 'Latency report' })
  await runUntilNodeShows(page, 'node_1', 'Requests (12)')
  const tree = await invoke(page, 'ra_get_tree', { sessionId })
  const reportNode = tree.find((n) => n.id === reportId)
  const templateId = reportNode.children.map((id) => tree.find((n) => n.id === id)).find((n) => n.nodeKind === 'reportTemplate').id
  const generatedId = reportNode.children.map((id) => tree.find((n) => n.id === id)).find((n) => n.nodeKind === 'reportGenerated').id

  // The template: text, a results token from the Insert menu, a chart token typed by hand.
  await page.locator(`[data-node-id="${reportId}"]`).getByText('Latency report').waitFor()
  await page.locator(`[data-node-id="${reportId}"] .label`).click()
  const expander = page.locator(`[data-node-id="${reportId}"]`).locator('xpath=ancestor::*[contains(@class,"p-tree-node-content")][1]').locator('.p-tree-node-toggle-button')
  if (!(await page.locator(`[data-node-id="${templateId}"]`).isVisible())) await expander.click()
  await page.locator(`[data-node-id="${templateId}"] .label`).click()
  const editable = page.locator('[data-test="template-editable"]')
  await editable.waitFor()
  await editable.click()
  await page.keyboard.press('Control+A')
  await page.keyboard.type('Slow requests: ')
  await page.locator('[data-test="template-insert"]').click()
  await page.getByRole('menuitem', { name: 'Filter results…' }).click()
  await page.locator('[data-test="results-node"]').click()
  await page.getByRole('option', { name: 'Requests' }).click()
  await page.locator('[data-test="dialog-insert"]').click()
  await editable.click()
  await page.keyboard.press('Control+End')
  await page.keyboard.type(` Chart: {{report:graph nodeId="${chartId}"}}`)
  // Both tokens are shown as token chips.
  await editable.locator('.report-token').nth(1).waitFor()
  assert.deepEqual(await editable.locator('.report-token').allTextContents(), [
    '{{report:searchResults nodeId="node_1" mode="auto" pdf_fontsize="9" html_fontsize="9"}}', `{{report:graph nodeId="${chartId}"}}`])
  await page.locator('[data-test="template-apply"]').click()
  const storedDoc = (ok) => settled(() => invoke(page, 'ra_get_template_doc', { sessionId, nodeId: templateId }), ok)
  let stored = await storedDoc((d) => d.includes('report:graph'))
  const texts = JSON.parse(stored).root.children.flatMap((p) => p.children ?? []).map((c) => [c.type, c.text])
  assert.deepEqual(texts, [['text', 'Slow requests: '], ['text', '{{report:searchResults nodeId="node_1" mode="auto" pdf_fontsize="9" html_fontsize="9"}}'],
    ['text', ' Chart: '], ['text', `{{report:graph nodeId="${chartId}"}}`]])
  await page.screenshot({ path: join(shots, 'report-template-editor.png') })

  // PDF (the default format): the report node's Generate.
  await page.locator(`[data-node-id="${reportId}"] .label`).click()
  const generatedAt = async () => (await invoke(page, 'ra_get_generated_report', { sessionId, nodeId: generatedId }))?.generatedAt ?? null
  const before = await generatedAt()
  await page.locator('[data-test="generate-report"]').click()
  await settled(generatedAt, (at) => at !== before, 60000)
  let gen = await invoke(page, 'ra_get_generated_report', { sessionId, nodeId: generatedId })
  assert.notEqual(gen.generatedAt, before)
  const pdfPath = gen.pdfPath || gen.outputPath
  assert.ok(existsSync(pdfPath), `no PDF at ${pdfPath}`)
  const pdfText = execFileSync('pdftotext', ['-layout', pdfPath, '-'], { encoding: 'utf8' })
  for (const row of ['r1', '111', 'r12', '1332', 'Request', 'Duration', 'Slow requests:']) assert.ok(pdfText.includes(row), `PDF text lacks ${row}:\n${pdfText}`)
  assert.ok(!pdfText.includes('report:graph'), 'the chart token was left in the PDF')
  await page.locator(`[data-node-id="${generatedId}"] .label`).click()
  await page.locator('[data-test="generated-pdf"]').getByText('In-app PDF preview not available').waitFor()
  // The notice names no viewer of another system.
  assert.match(await page.locator('[data-test="generated-pdf"]').innerText(), /Open the file with any PDF viewer:/)
  assert.doesNotMatch(await page.locator('[data-test="generated-pdf"]').innerText(), /\.app\b/)

  // HTML: the format choice stores the format and generates at once.
  await page.locator('[data-test="generated-format"]').click()
  await page.getByRole('option', { name: 'HTML' }).click()
  const frame = page.locator('[data-test="generated-html"]')
  await frame.waitFor({ timeout: 60000 })
  assert.equal(await frame.getAttribute('sandbox'), '')
  const srcdoc = await frame.getAttribute('srcdoc')
  for (const row of ['r1', '111', 'r12', '1332']) assert.ok(srcdoc.includes(`>${row}<`), `HTML lacks ${row}`)
  const img = /<img src="data:image\/svg\+xml;base64,([^"]+)" alt="Chart">/.exec(srcdoc)
  assert.ok(img, 'no chart image in the HTML')
  const svg = Buffer.from(img[1], 'base64').toString('utf8')
  assert.ok(svg.startsWith('<svg'), svg.slice(0, 80))
  assert.equal((svg.match(/class="point"/g) ?? []).length, 3, 'three histogram bars')
  assert.equal((await invoke(page, 'ra_get_tree', { sessionId })).find((n) => n.id === reportId).reportOutputFormat, 'html')
  await page.screenshot({ path: join(shots, 'report-generated-html.png') })

  // Generated HTML that holds script is shown without it.
  gen = await invoke(page, 'ra_get_generated_report', { sessionId, nodeId: generatedId })
  await invoke(page, 'write_text_file', { path: gen.outputPath,
    content: '<html><body><p>kept</p><script>parent.document.title="pwned"</script><img src="x" onerror="parent.document.title=\'pwned\'"></body></html>' })
  await page.locator(`[data-node-id="${reportId}"] .label`).click()
  await page.locator(`[data-node-id="${generatedId}"] .label`).click()
  await page.waitForFunction(() => document.querySelector('[data-test="generated-html"]')?.getAttribute('srcdoc')?.includes('kept'))
  const shown = await frame.getAttribute('srcdoc')
  assert.ok(!/<script|onerror/i.test(shown), shown)
  assert.notEqual(await page.title(), 'pwned')

  // A legacy HTML template opens with its token and is stored as editor state.
  await invoke(page, 'ra_set_template_doc', { sessionId, nodeId: templateId, doc: '<p>Old <b>{{report:date}}</b></p><script>alert(1)</script>' })
  await page.locator(`[data-node-id="${templateId}"] .label`).click()
  await editable.locator('.report-token').getByText('{{report:date}}').waitFor()
  await editable.click()
  await page.keyboard.press('Control+End')
  await page.keyboard.type('!')
  await page.locator('[data-test="template-apply"]').click()
  stored = await storedDoc((d) => d.trim().startsWith('{'))
  const legacy = JSON.parse(stored).root.children.map((p) => p.children.map((c) => [c.text, c.format]))
  assert.deepEqual(legacy, [[['Old ', 0], ['{{report:date}}', 1], ['!', 1]]])
  assert.ok(!stored.includes('alert'))

  // Pasted HTML is sanitised before it becomes part of the template.
  await editable.click()
  await page.keyboard.press('Control+End')
  await editable.evaluate((el) => {
    const dt = new DataTransfer()
    dt.setData('text/html', '<p>pasted <b>strong</b></p><script>parent.document.title="pwned"</script><img src="x" onerror="parent.document.title=\'pwned\'">')
    dt.setData('text/plain', 'pasted strong')
    el.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }))
  })
  await editable.getByText('strong').waitFor()
  await page.locator('[data-test="template-apply"]').click()
  stored = await storedDoc((d) => d.includes('strong'))
  assert.ok(stored.includes('pasted') && stored.includes('strong'), stored)
  assert.ok(!/script|onerror|pwned/.test(stored), stored)
  assert.notEqual(await page.title(), 'pwned')

  assert.deepEqual(problems, [])
})
