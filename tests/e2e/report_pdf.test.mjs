// PDF reports over the bridge, checked with poppler-utils and qpdf: a
// generated report's text, page size and embedded fonts, letter pages from
// the stored settings, a 2,000-row table over many pages, CJK text with an
// imported TrueType font, a folder in the PDF's place answering an error
// rather than success, and the chart placeholder on both PDF roads.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startSablemoor } from './harness.mjs'

let app
before(async () => {
  app = await startSablemoor({ env: { USER: 'pdf-tester' } })
})
after(async () => {
  await app?.stop()
})

const pdftotext = (file) => execFileSync('pdftotext', [file, '-']).toString()
const pdfinfo = (file) => execFileSync('pdfinfo', [file]).toString()
const pdffonts = (file) => execFileSync('pdffonts', [file]).toString().split('\n').slice(2).filter((l) => l.trim())
const pages = (file) => Number(/Pages:\s+(\d+)/.exec(pdfinfo(file))[1])
const qpdfCheck = (file) => execFileSync('qpdf', ['--check', file]).toString()

async function reportOver(lines) {
  const path = join(app.home, `log-${Math.random().toString(36).slice(2)}.log`)
  writeFileSync(path, lines.join('\n') + '\n')
  const { fileId } = await app.call('open_file', { path })
  const sessionId = await app.call('ra_create_session', { fileId })
  const report = await app.call('ra_add_report', { sessionId, name: 'R' })
  const n = Number(report.slice(5))
  return { sessionId, report, tmpl: `node_${n + 1}`, gen: `node_${n + 2}` }
}

async function generated(sessionId, report, gen) {
  const answer = await app.invoke('ra_generate_report', { sessionId, reportNodeId: report })
  assert.equal(answer.status, 200, JSON.stringify(answer.body))
  const state = await app.call('ra_get_generated_report', { sessionId, nodeId: gen })
  assert.equal(state.status, 'generated')
  return state.outputPath
}

test('a generated PDF report has its text on A4 with every font embedded and passes qpdf', async () => {
  const { sessionId, report, tmpl, gen } = await reportOver(['one'])
  await app.call('ra_set_template_doc', { sessionId, nodeId: tmpl, doc: '<p>Hello {{report:username}}</p>' })
  const file = await generated(sessionId, report, gen)
  assert.match(pdftotext(file), /Hello pdf-tester/)
  assert.match(pdfinfo(file), /Page size:\s+595\.276 x 841\.89 pts \(A4\)/)
  const fonts = pdffonts(file)
  assert.ok(fonts.length > 0)
  for (const line of fonts) assert.match(line, / yes /, `not embedded: ${line}`)
  assert.match(qpdfCheck(file), /No syntax or stream encoding errors found/)
})

test('letter pages from the report settings on the editor road', async () => {
  const { sessionId, report } = await reportOver(['one'])
  await app.call('ra_set_report_pdf_settings', { sessionId, reportNodeId: report, pdfPageSize: 'letter' })
  const doc = JSON.stringify({ root: { children: [{ type: 'paragraph', children: [{ type: 'text', text: 'On letter' }] }] } })
  const warning = await app.call('ra_generate_pdf_from_editor_state', {
    sessionId, reportNodeId: report, editorStateJson: doc, graphSvgs: {}, pdfConfig: { pageSize: 'a4' },
  })
  assert.equal(warning, null)
  const state = await app.call('ra_get_generated_report', { sessionId, nodeId: `node_${Number(report.slice(5)) + 2}` })
  assert.match(pdfinfo(state.outputPath), /Page size:\s+612\.283 x 790\.866 pts/)
  assert.match(pdftotext(state.outputPath), /On letter/)
})

test('a report with a 2,000-row table spans several pages and keeps every row', async () => {
  const lines = Array.from({ length: 2000 }, (_, i) => `host=web-${String(i).padStart(4, '0')} n=${i}`)
  const { sessionId, report, tmpl, gen } = await reportOver(lines)
  const pattern = 'host=(\\S+) n=(\\d+)'
  const nodeId = await app.call('ra_add_node', { sessionId, parentId: 'root', pattern, replacement: '', searchType: 'pcre2' })
  await app.call('ra_update_node', {
    sessionId, nodeId, pattern, replacement: '', searchType: 'pcre2', resultView: 'table',
    tableConfig: { tableName: '', columns: [{ header: 'Host', captureRef: '$1' }, { header: 'Count', captureRef: '$2' }] },
    summary: 'hosts',
  })
  await app.call('ra_run', { sessionId, nodeId: 'root', parallelEnabled: false })
  await app.call('ra_set_template_doc', {
    sessionId, nodeId: tmpl, doc: `<p>Hosts</p><p>{{report:searchResults nodeId="${nodeId}"}}</p>`,
  })
  const file = await generated(sessionId, report, gen)
  assert.ok(pages(file) > 5, `pages: ${pages(file)}`)
  const text = pdftotext(file)
  for (let i = 0; i < 2000; i++) assert.ok(text.includes(`web-${String(i).padStart(4, '0')}`), `row ${i} is missing`)
})

test('a CJK line drawn with an imported TrueType font is in the text', async () => {
  const { sessionId, report, gen } = await reportOver(['one'])
  const font = await app.call('ra_import_report_font', { path: '/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf' })
  const doc = JSON.stringify({ root: { children: [{ type: 'paragraph', children: [{ type: 'text', text: '日志分析报告 ログ解析' }] }] } })
  await app.call('ra_generate_pdf_from_editor_state', {
    sessionId, reportNodeId: report, editorStateJson: doc, graphSvgs: {}, pdfConfig: { customFontPath: font },
  })
  const state = await app.call('ra_get_generated_report', { sessionId, nodeId: gen })
  assert.match(pdftotext(state.outputPath), /日志分析报告 ログ解析/)
  assert.ok(pdffonts(state.outputPath).some((l) => l.includes('DroidSansFallback')))
})

test('a folder standing where the PDF should go gives an error, not success', async () => {
  const { sessionId, report, tmpl, gen } = await reportOver(['one'])
  await app.call('ra_set_template_doc', { sessionId, nodeId: tmpl, doc: '<p>blocked</p>' })
  const file = await generated(sessionId, report, gen)
  rmSync(file)
  mkdirSync(file)
  const answer = await app.invoke('ra_generate_report', { sessionId, reportNodeId: report })
  assert.equal(answer.status, 400)
  const state = await app.call('ra_get_generated_report', { sessionId, nodeId: gen })
  assert.equal(state.status, 'error')
  assert.equal(state.error, answer.body.error)
})

test('the interface road writes a finished page as PDF through Markdown, its table kept as a table', async () => {
  const { sessionId, report, gen } = await reportOver(['one'])
  const finalHtml =
    '<h2>Final</h2><p>Some <strong>bold</strong> words</p>' +
    '<div class="report-block report-table"><table><tr><th>Host</th><th>Count</th></tr>' +
    '<tr><td>web01</td><td>17</td></tr><tr><td>db02</td><td>3</td></tr></table></div>'
  assert.equal(await app.call('ra_finalize_report', { sessionId, reportNodeId: report, finalHtml }), null)
  const state = await app.call('ra_get_generated_report', { sessionId, nodeId: gen })
  assert.equal(state.outputMime, 'application/pdf')
  const text = execFileSync('pdftotext', ['-layout', state.outputPath, '-']).toString()
  assert.match(text, /Final/)
  assert.match(text, /Some bold words/)
  assert.match(text, /Host\s+Count/)
  assert.match(text, /web01\s+17/)
  assert.ok(!text.includes('|'), text)
  assert.match(qpdfCheck(state.outputPath), /No syntax or stream encoding errors found/)
})

test('a legacy HTML report whose chart the interface drew prints the same chart placeholder as the generated PDF', async () => {
  const { sessionId, report, tmpl, gen } = await reportOver(['one'])
  await app.call('ra_set_template_doc', {
    sessionId, nodeId: tmpl, doc: '<p>Before the chart</p><p>{{report:graph nodeId="node_7"}}</p><p>After the chart</p>',
  })
  const placeholder = '[Chart — see HTML view for visualization]'
  const inOrder = (text) => {
    const at = ['Before the chart', placeholder, 'After the chart'].map((w) => text.indexOf(w))
    assert.ok(at.every((i, k) => i >= 0 && (k === 0 || i > at[k - 1])), text)
  }
  inOrder(pdftotext(await generated(sessionId, report, gen)))
  // The chart pass after a batch run: the partial page with the chart drawn
  // in as a picture, written back as the report's PDF.
  const partial = await app.call('ra_get_report_partial_html', { sessionId, reportNodeId: report })
  assert.deepEqual(partial.graphNodeIds, ['node_7'])
  const picture = '<div class="report-graph"><img src="data:image/svg+xml;base64,PHN2Zy8+" alt="Chart"></div>'
  const finalHtml = partial.html.replace(/\{\{report:graph nodeId="node_7"\}\}/g, picture)
  assert.equal(await app.call('ra_finalize_report', { sessionId, reportNodeId: report, finalHtml }), null)
  const state = await app.call('ra_get_generated_report', { sessionId, nodeId: gen })
  assert.equal(state.outputMime, 'application/pdf')
  inOrder(pdftotext(state.outputPath))
})
