// Reports over the bridge: a report added and given a template, generated
// by a run as HTML and as plain text with their exact contents, the source
// hash of the page, a report over a spilled node, the private folder the
// files are written in, auto-save refusals, and the interface's two steps.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
import { existsSync, mkdirSync, readFileSync, statSync, symlinkSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { err, expectAnswers, ok, startSablemoor } from './harness.mjs'

let app
before(async () => {
  app = await startSablemoor({ env: { USER: 'tester' } })
})
after(async () => {
  await app?.stop()
})

const table = (steps) => expectAnswers(app, steps)
const md5 = (text) => createHash('md5').update(text).digest('hex')
const pagePrefix =
  '<html><head><meta charset="utf-8"/><style>body{font-family:-apple-system, BlinkMacSystemFont, \'Segoe UI\', sans-serif;'
const bodyOf = (page) => page.slice(page.indexOf('</style></head><body>') + 21, page.length - '</body></html>'.length)
const childIds = (report) => {
  const n = Number(report.slice(5))
  return [`node_${n + 1}`, `node_${n + 2}`]
}
const privateFolder = () => join(app.home, 'tmp', `sablemoor-${process.getuid()}`)
// This instance's own folder of temporary reports: its pid and start time.
const reportsFolder = () => {
  const stat = readFileSync(`/proc/${app.proc.pid}/stat`, 'utf8')
  const start = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]
  return join(privateFolder(), 'woxloomwright-reports', `${app.proc.pid}-${start}`)
}

async function sessionOver(lines) {
  const path = join(app.home, `log-${Math.random().toString(36).slice(2)}.log`)
  writeFileSync(path, lines.join('\n') + '\n')
  const { fileId } = await app.call('open_file', { path })
  const sessionId = await app.call('ra_create_session', { fileId })
  return { sessionId, path }
}

test('a run writes an HTML and a plain-text report with their exact contents', async () => {
  const { sessionId, path } = await sessionOver(['boot ok', 'err <b>disk</b> & more', 'done'])
  const search = await app.call('ra_add_node', { sessionId, parentId: 'root', pattern: 'err|boot', replacement: '', searchType: 'pcre2' })
  const marker = await app.call('ra_add_marker', { sessionId, nodeId: 'root', lineIndex: 1, description: 'the <error>' })
  const html = await app.call('ra_add_report', { sessionId, name: '  Weekly  ' })
  const text = await app.call('ra_add_report', { sessionId })
  const [htmlTmpl, htmlGen] = childIds(html)
  const [textTmpl, textGen] = childIds(text)
  const tree = await app.call('ra_get_tree', { sessionId })
  assert.equal(JSON.stringify(tree).includes('"summary":"Weekly"'), true)
  const template = `<h2>Log {{report:logFilename}} by {{report:username}}</h2>` +
    `<p>{{report:searchResults nodeId="${search}"}}</p>` +
    `<p>{{report:marker markerId="${marker.id}"}}</p>` +
    `<p>{{report:graph nodeId="g7"}}</p>`
  const name = path.split('/').pop()
  await table([
    ['ra_get_template_doc', { sessionId, nodeId: htmlTmpl }, ok('<p>New report template</p>')],
    ['ra_get_template_doc', { sessionId, nodeId: html }, err('Target node is not a report template node')],
    ['ra_get_template_doc', { sessionId, nodeId: 'node_99' }, err("Node 'node_99' not found")],
    ['ra_set_template_doc', { sessionId, nodeId: htmlTmpl, doc: template }, ok(null)],
    ['ra_set_template_doc', { sessionId, nodeId: textTmpl, doc: template }, ok(null)],
    ['ra_set_report_output_format', { sessionId, reportNodeId: html, outputFormat: 'html' }, ok(null)],
    ['ra_set_report_output_format', { sessionId, reportNodeId: text, outputFormat: 'plainText' }, ok(null)],
    ['ra_set_report_output_format', { sessionId, reportNodeId: htmlTmpl, outputFormat: 'pdf' }, err('Target node is not a report node')],
    ['ra_get_generated_report', { sessionId, nodeId: search }, ok(null)],
    ['ra_get_generated_report', { sessionId, nodeId: htmlGen }, ok({ status: 'idle', autoSaveEnabled: false, autoSavePathPattern: '' })],
    ['ra_add_report', { sessionId: 'ra_99' }, err("Session 'ra_99' not found")],
  ])
  assert.equal((await app.invoke('ra_set_report_output_format', { sessionId, reportNodeId: html, outputFormat: 'markdown' })).status, 400)

  const stats = await app.call('ra_run', { sessionId, nodeId: 'root' })
  assert.equal(stats.reportsGenerated, 2)
  assert.equal(stats.reportsFailed, 0)

  const state = await app.call('ra_get_generated_report', { sessionId, nodeId: htmlGen })
  const folder = join(reportsFolder(), sessionId)
  assert.equal(state.outputPath, join(folder, `${html}_generated.html`))
  assert.equal(state.outputMime, 'text/html')
  assert.equal(state.outputFormat, 'html')
  assert.equal(state.status, 'generated')
  assert.equal(state.pdfPath, undefined)
  assert.match(state.generatedAt, /^SystemTime \{ intervals: \d+ \}$/)
  const page = readFileSync(state.outputPath, 'utf8')
  assert.ok(page.startsWith(pagePrefix), page.slice(0, 200))
  assert.equal(state.sourceHash, md5(page))
  const rule = '═'.repeat(55)
  assert.equal(bodyOf(page),
    `<h2>Log ${name} by tester</h2>` +
    '<p><div class="report-block report-text"><pre>boot ok\nerr &lt;b&gt;disk&lt;/b&gt; &amp; more\n</pre></div></p>' +
    '<p><div class="report-block report-marker"><p>the &lt;error&gt;<br/><code>err &lt;b&gt;disk&lt;/b&gt; &amp; more</code></p></div></p>' +
    `<p>\n${rule}\n Graph: "g7"\n Type: Chart\n [Graphical output not available in text format]\n${rule}\n</p>`)

  const plain = await app.call('ra_get_generated_report', { sessionId, nodeId: textGen })
  assert.equal(plain.outputMime, 'text/plain')
  assert.equal(plain.outputPath, join(folder, `${text}_generated.txt`))
  assert.equal(readFileSync(plain.outputPath, 'utf8'),
    `Log ${name} by tester\nboot ok\nerr <b>disk</b> & more\nthe <error>\nerr <b>disk</b> & more\n\n${rule}\n` +
    ` Graph: "g7"\n Type: Chart\n [Graphical output not available in text format]\n${rule}\n`)
  // The plain report records the hash of the page an HTML report would write.
  assert.equal(plain.sourceHash.length, 32)

  // The files lie in the user's private folder, closed to others.
  assert.equal(statSync(privateFolder()).mode & 0o777, 0o700)
  assert.equal(statSync(privateFolder()).uid, process.getuid())
})

test('a report over a spilled node shows its rows', async () => {
  const lines = Array.from({ length: 30 }, (_, i) => `row ${i}`)
  const { sessionId } = await sessionOver(lines)
  const search = await app.call('ra_add_node', { sessionId, parentId: 'root', pattern: 'row', replacement: '', searchType: 'pcre2' })
  const report = await app.call('ra_add_report', { sessionId, name: 'Spilled' })
  const [tmpl, gen] = childIds(report)
  await app.call('ra_set_template_doc', { sessionId, nodeId: tmpl, doc: `<p>{{report:searchResults nodeId="${search}" mode="text"}}</p>` })
  await app.call('ra_set_report_output_format', { sessionId, reportNodeId: report, outputFormat: 'plainText' })
  const spillDir = join(app.home, 'spill')
  mkdirSync(spillDir, { recursive: true })
  const stats = await app.call('ra_run', { sessionId, nodeId: 'root', spillEnabled: true, spillDir, spillThreshold: 5 })
  assert.equal(stats.reportsGenerated, 1)
  const tree = await app.call('ra_get_tree', { sessionId })
  assert.ok(JSON.stringify(tree).length > 0)
  const state = await app.call('ra_get_generated_report', { sessionId, nodeId: gen })
  assert.equal(readFileSync(state.outputPath, 'utf8'), lines.join('\n'))
})

test('generation on request, PDF through the report builder, auto-save refusals and the interface road', async () => {
  const { sessionId } = await sessionOver(['alpha', 'beta'])
  const report = await app.call('ra_add_report', { sessionId, name: 'R' })
  const [tmpl, gen] = childIds(report)
  await app.call('ra_set_template_doc', { sessionId, nodeId: tmpl, doc: '<p>Hi {{var:who}} {{report:graph nodeId="g1" size="s"}}</p>' })
  await app.call('ra_set_report_output_format', { sessionId, reportNodeId: report, outputFormat: 'html' })
  const reports = join(app.home, 'Reports')
  mkdirSync(join(reports, 'daily'), { recursive: true })
  const outside = join(app.home, 'outside')
  mkdirSync(outside)
  symlinkSync(outside, join(reports, 'link'))
  const escapes = (resolved) =>
    'Report auto-save: Auto-save path escapes the configured report directory.\n' +
    `  Resolved: ${resolved}\n  Report dir: ${reports}\n` +
    'Use a path under the report directory, or change the report directory in Preferences.'
  const autosave = (pathPattern) =>
    app.call('ra_set_generated_auto_save', { sessionId, generatedNodeId: gen, enabled: true, pathPattern })
  const generate = () => app.invoke('ra_generate_report', { sessionId, reportNodeId: report, reportAutosaveBaseDir: reports })

  await autosave('{{report_autosave:reportDir}}/../elsewhere')
  assert.deepEqual(await generate(), ok(escapes(join(app.home, 'elsewhere.html'))))
  await autosave('{{report_autosave:reportDir}}/link/out')
  assert.deepEqual(await generate(), ok(escapes(join(reports, 'link', 'out.html'))))
  assert.ok(!existsSync(join(outside, 'out.html')))
  await autosave('{{report_autosave:reportDir}}/missing/out')
  assert.deepEqual(await generate(), ok(`Report auto-save: Auto-save folder does not exist: ${join(reports, 'missing')}`))
  await autosave('  daily/{{report_autosave:username}}.HTML ')
  assert.deepEqual(await generate(), ok(null))
  const state = await app.call('ra_get_generated_report', { sessionId, nodeId: gen })
  assert.equal(state.autosavePath, join(reports, 'daily', 'tester.HTML'))
  assert.equal(state.autoSavePathPattern, '  daily/{{report_autosave:username}}.HTML ')
  assert.equal(readFileSync(state.autosavePath, 'utf8'), readFileSync(state.outputPath, 'utf8'))
  // The single-report road keeps the stored warning as it was.
  assert.equal(state.autosaveWarn, undefined)

  // The interface's road: the body without charts, then its finished body.
  const treeBefore = await app.call('ra_get_tree', { sessionId })
  const partial = await app.call('ra_get_report_partial_html', { sessionId, reportNodeId: report })
  assert.deepEqual(await app.call('ra_get_tree', { sessionId }), treeBefore)  // the first step changes nothing
  assert.deepEqual(partial, {
    html: '<p>Hi  {{report:graph nodeId="g1" size="s"}}</p>',
    graphNodeIds: ['g1'],
    outputFormat: 'html',
  })
  await table([
    ['ra_get_report_partial_html', { sessionId, reportNodeId: 'node_9' }, err('Report node not found')],
    ['ra_get_report_partial_html', { sessionId, reportNodeId: tmpl }, err('Target node is not a report node')],
    ['ra_finalize_report', { sessionId, reportNodeId: tmpl, finalHtml: '' }, err('Report generated node missing')],
    ['ra_finalize_report', { sessionId, reportNodeId: report, finalHtml: '<p>Hi <div class="report-graph">chart</div></p>', reportAutosaveBaseDir: reports }, ok(null)],
  ])
  const finished = await app.call('ra_get_generated_report', { sessionId, nodeId: gen })
  const page = readFileSync(finished.outputPath, 'utf8')
  assert.equal(bodyOf(page), '<p>Hi <div class="report-graph">chart</div></p>')
  assert.ok(page.includes('.report-marker code{display:inline-block;max-width:100%;overflow-wrap:anywhere;word-break:break-word;padding:2px 4px;background:#f1f1f1;}.report-graph{display:block;margin:1em 0;page-break-inside:avoid;}'))
  assert.equal(finished.sourceHash, md5(page))

  // PDF output comes from the report PDF builder that start-up plugs in.
  await app.call('ra_set_report_output_format', { sessionId, reportNodeId: report, outputFormat: 'pdf' })
  const made = await app.invoke('ra_generate_report', { sessionId, reportNodeId: report })
  assert.equal(made.status, 200)
  const after = await app.call('ra_get_generated_report', { sessionId, nodeId: gen })
  assert.equal(after.status, 'generated')
  assert.equal(after.outputMime, 'application/pdf')
  assert.equal(after.outputFormat, 'pdf')
  assert.equal(after.pdfPath, after.outputPath)
  assert.equal(after.outputPath, join(reportsFolder(), sessionId, `${report}_generated.pdf`))
  assert.equal(readFileSync(after.outputPath).subarray(0, 5).toString(), '%PDF-')

  await table([
    ['ra_generate_reports', { sessionId, parallelEnabled: false }, ok(null)],
    ['ra_generate_reports', { sessionId: 'ra_99' }, err("Session 'ra_99' not found")],
    ['ra_generate_report', { sessionId, reportNodeId: 'node_77' }, err("Report node 'node_77' not found")],
    ['ra_set_generated_auto_save', { sessionId, generatedNodeId: tmpl, enabled: true, pathPattern: 'x' }, err('Node is not a generated report node')],
  ])
})
