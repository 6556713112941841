// Report templates and report charts: token nodes to and from the stored
// document, the Insert menu's token texts, chart tokens found and replaced,
// and the roads that generate one report on request.
import { test, expect, describe } from 'vitest'
import { ref, computed } from 'vue'
import { createHeadlessEditor } from '@lexical/headless'
import { $getRoot, $createTextNode, $getNodeByKey } from 'lexical'
import { REPORT_EDITOR_NODES, registerReportTokens, $isReportTokenNode, storedDocument } from '../src/lib/reportEditorNodes.js'
import { loadTemplate, editorStateJson, isEditorStateText } from '../src/lib/templateDoc.js'
import { reportTagText } from '../src/lib/reportTags.js'
import { chartIdsIn, chartsNeeded, chartReplacement, replaceChartTokens, drawChartsInto, utf8Base64, pdfSettings } from '../src/services/reportCharts.js'
import { createReportPane, pdfOverridesOf } from '../src/services/reportPane.js'
import { runChartPass, chartPassAfterRun } from '../src/services/reportChartPass.js'

const text = (t, format = 0) => ({ type: 'text', version: 1, detail: 0, format, mode: 'normal', style: '', text: t })
const para = (...children) => ({ type: 'paragraph', version: 1, direction: null, format: '', indent: 0, textFormat: children[0]?.format ?? 0, textStyle: '', children })
const doc = (...children) => ({ root: { type: 'root', version: 1, direction: null, format: '', indent: 0, children } })

function editor() {
  const e = createHeadlessEditor({ namespace: 'report-template', nodes: REPORT_EDITOR_NODES, onError: (err) => { throw err } })
  registerReportTokens(e)
  return e
}
const runs = (e) => e.getEditorState().read(() => $getRoot().getChildren().map((p) => p.getChildren?.().map((c) => [$isReportTokenNode(c) ? 'token' : c.getType(), c.getTextContent()])))

describe('token nodes and the template document', () => {
  const results = '{{report:searchResults nodeId="node_1" mode="auto" pdf_fontsize="9" html_fontsize="9"}}'
  const chart = '{{report:graph nodeId="node_2"}}'
  test.each([
    ['a token inside text', doc(para(text(`Rows: ${results} end`, 1))), [[['text', 'Rows: '], ['token', results], ['text', ' end']]],
      doc(para(text('Rows: ', 1), text(results, 1), text(' end', 1)))],
    ['two tokens side by side', doc(para(text(`${chart}${results}`))), [[['token', chart], ['token', results]]], doc(para(text(chart), text(results)))],
    ['a token alone', doc(para(text('{{report:date}}'))), [[['token', '{{report:date}}']]], null],
    ['no token, an unclosed one', doc(para(text('{{report:date'))), [[['text', '{{report:date']]], null],
  ])('%s: token nodes in the editor, each stored as a text node of its own', (_, given, shown, stored) => {
    const e = editor()
    loadTemplate(e, JSON.stringify(given))
    expect(runs(e)).toEqual(shown)
    expect(JSON.parse(editorStateJson(e))).toEqual(stored ?? given)
    // the stored form loads back to the same editor content and the same text
    const again = editor()
    loadTemplate(again, editorStateJson(e))
    expect(runs(again)).toEqual(shown)
    expect(editorStateJson(again)).toBe(editorStateJson(e))
  })

  test('a token keeps its text format and is stored as a plain text node', () => {
    const e = editor()
    loadTemplate(e, JSON.stringify(doc(para(text(`a ${chart}`, 1)))))
    const json = e.getEditorState().toJSON()
    const token = json.root.children[0].children[1]
    expect([token.type, token.format, token.mode]).toEqual(['report-token', 1, 'token'])
    expect(storedDocument(json).root.children[0].children).toEqual([text('a ', 1), text(chart, 1)])
  })

  test('typing a token into text makes a token node; editing it breaks it back into text', () => {
    const e = editor()
    loadTemplate(e, JSON.stringify(doc(para(text('x')))))
    let key
    e.update(() => {
      const t = $createTextNode('see {{report:time}}')
      $getRoot().getFirstChild().append(t)
    }, { discrete: true })
    expect(runs(e)).toEqual([[['text', 'xsee '], ['token', '{{report:time}}']]])
    e.getEditorState().read(() => (key = $getRoot().getFirstChild().getLastChild().getKey()))
    e.update(() => $getNodeByKey(key).setTextContent('{{report:time'), { discrete: true })
    expect(runs(e)).toEqual([[['text', 'xsee {{report:time']]])
  })

  test('a two-column block round-trips as "layout-columns" version 1 with its children', () => {
    const cols = { type: 'layout-columns', version: 1, direction: null, format: '', indent: 0, children: [para(text('left')), para(text('right'))] }
    const e = editor()
    loadTemplate(e, JSON.stringify(doc(cols)))
    const out = JSON.parse(editorStateJson(e)).root.children[0]
    expect(out).toEqual(cols)
  })

  test.each([
    ['{"root":', true],
    ['  {"root":{}}', true],
    ['<p>x</p>', false],
    ['', false],
  ])('isEditorStateText(%j) is %s', (t, yes) => {
    expect(isEditorStateText(t)).toBe(yes)
  })
})

describe('insert menu token texts', () => {
  test.each([
    [['searchResults', { nodeId: 'node_3', tableFontSize: 9 }], '{{report:searchResults nodeId="node_3" mode="auto" pdf_fontsize="9" html_fontsize="9"}}'],
    [['marker', { markerId: 'm_2', bodyFontSize: 11 }], '{{report:marker markerId="m_2" pdf_fontsize="11" html_fontsize="11"}}'],
    [['globalVar', { name: '%g:status%' }], '{{report:globalVar name="%g:status%"}}'],
    [['graph', { nodeId: 'node_4' }], '{{report:graph nodeId="node_4"}}'],
    [['logFilename'], '{{report:logFilename}}'],
    [['username'], '{{report:username}}'],
  ])('%j', (args, out) => {
    expect(reportTagText(...args)).toBe(out)
  })
})

describe('chart tokens', () => {
  test('ids in order with duplicates, also from editor-state JSON with escaped quotes', () => {
    const html = '<p>{{report:graph nodeId="a"}} x {{report:graph  nodeId="b" size="big"}} {{report:graph nodeId="a"}} {{report:graphs nodeId="c"}}</p>'
    expect(chartIdsIn(html)).toEqual(['a', 'b', 'a'])
    expect(chartIdsIn(JSON.stringify({ text: 'x {{report:graph nodeId="n_7"}}' }))).toEqual(['n_7'])
  })

  test.each([
    [{ html: '{{report:graph nodeId="a"}}', outputFormat: 'html', graphNodeIds: [] }, ['a']],
    [{ html: '{{report:graph nodeId="a"}}', outputFormat: 'pdf', graphNodeIds: ['b'] }, ['b']],
    [{ html: '{{report:graph nodeId="a"}}', outputFormat: 'plainText', graphNodeIds: ['a'] }, []],
    [{ html: 'none', outputFormat: 'html', graphNodeIds: [] }, []],
  ])('charts needed by %j', (partial, ids) => {
    expect(chartsNeeded(partial)).toEqual(ids)
  })

  test('replacement texts: an SVG image in UTF-8 Base64, the failure texts escaped', () => {
    const svg = '<svg xmlns="http://www.w3.org/2000/svg"><text>µs</text></svg>'
    expect(chartReplacement('a', svg)).toBe(`<div class="report-graph"><img src="data:image/svg+xml;base64,${Buffer.from(svg, 'utf8').toString('base64')}" alt="Chart"></div>`)
    expect(utf8Base64('µ')).toBe('wrU=')
    expect(chartReplacement('a<b', null)).toBe('<div class="report-graph"><em>[Chart render failed for a&lt;b]</em></div>')
    expect(chartReplacement('a', null, true)).toBe('<div class="report-graph"><em>[Chart config missing for a]</em></div>')
    expect(replaceChartTokens('{{report:graph nodeId="a"}}|{{report:graph nodeId="b"}}|{{report:graph nodeId="a" w="1"}}', 'a', 'X')).toBe('X|{{report:graph nodeId="b"}}|X')
  })

  test('a chart that cannot be drawn and one without settings: both tokens of each replaced, data asked once', async () => {
    const asked = []
    const nodes = new Map([['g1', { id: 'g1', graphConfig: { chartType: 'bar' } }]])
    const html = '{{report:graph nodeId="g1"}} {{report:graph nodeId="gone"}} {{report:graph nodeId="g1"}}'
    const getGraphData = async (sid, id) => (asked.push(id), { type: 'graphError', message: 'no rows' })
    const onRequest = await drawChartsInto(html, ['g1', 'gone', 'g1'], { nodes, getGraphData, sessionId: 's' })
    expect(onRequest).toBe([chartReplacement('g1', null), chartReplacement('gone', null), chartReplacement('g1', null)].join(' '))
    expect(asked).toEqual(['g1'])
    const inPass = await drawChartsInto(html, ['gone'], { nodes, getGraphData, sessionId: 's', missingText: true })
    expect(inPass).toContain('[Chart config missing for gone]')
  })

  test('PDF settings on request carry every PDF preference; an empty font path is left out', () => {
    const prefs = { pdfBodyFontSize: 11, pdfTableFontSize: 9, pdfLogFontSize: 8, pdfPageSize: 'a4', pdfMarginTopMm: 15, pdfMarginRightMm: 16,
      pdfMarginBottomMm: 17, pdfMarginLeftMm: 18, pdfLineSpacing: 1.3, pdfShowPageNumbers: true, pdfHeaderText: 'H', reportDefaultFont: 'Mono', reportFontPath: ' ' }
    expect(pdfSettings(prefs)).toEqual({ bodyFontSize: 11, tableFontSize: 9, logFontSize: 8, pageSize: 'a4', marginTopMm: 15, marginRightMm: 16,
      marginBottomMm: 17, marginLeftMm: 18, lineSpacing: 1.3, showPageNumbers: true, headerText: 'H', fontFamily: 'Mono' })
    expect(pdfSettings({ ...prefs, reportFontPath: '/f/x.ttf' }).customFontPath).toBe('/f/x.ttf')
  })

  test('page overrides are taken from the report node only where set', () => {
    expect(pdfOverridesOf({ pdfPageSize: 'letter', pdfMarginTopMm: 6, pdfLineSpacing: null })).toEqual({ pageSize: 'letter', marginTopMm: 6 })
  })
})

function reportPane(format, failing = {}, extraNodes = [], answerOverrides = {}) {
  const calls = []
  const nodes = [
    { id: 'r1', nodeKind: 'report', parentId: 'root', children: ['t1', 'o1'], reportOutputFormat: format },
    { id: 't1', nodeKind: 'reportTemplate', parentId: 'r1' },
    { id: 'o1', nodeKind: 'reportGenerated', parentId: 'r1' },
    ...extraNodes,
  ]
  const nodesById = ref(new Map(nodes.map((n) => [n.id, n])))
  const selectedNodeId = ref('r1')
  const session = { selectedNodeId, nodesById, selectedNode: computed(() => nodesById.value.get(selectedNodeId.value)), reloadTree: async () => calls.push(['reloadTree']) }
  const answers = {
    getTemplateDoc: JSON.stringify(doc(para(text('Rows {{report:graph nodeId="gone"}}')))),
    getReportPartialHtml: { html: '<p>{{report:graph nodeId="gone"}}</p>', outputFormat: format, graphNodeIds: ['gone'] },
    generatePdfFromEditorState: null, finalizeReport: 'auto-save folder missing', generateReport: null, getGeneratedReport: null,
    setTemplateDoc: null, setReportOutputFormat: null, getMarkers: [{ id: 'm_1' }],
    chooseSavePath: null, copyFile: null, getVariables: [{ name: '%g:status%', value: 'ok' }], setGeneratedAutoSave: null,
    ...answerOverrides,
  }
  const commands = Object.fromEntries(Object.entries(answers).map(([name, a]) => [name, async (...args) => {
    calls.push([name, ...args])
    if (failing[name]) throw failing[name]
    return a
  }]))
  commands.getGraphData = async () => ({ type: 'graphError', message: 'x' })
  const notes = []
  const report = { warning: (s, d) => notes.push([s, d]) }
  const prefs = { reportDirectory: '  /out  ', pdfTableFontSize: 9 }
  return { calls, notes, selectedNodeId, p: createReportPane({ session, sessionId: () => 's1', report, prefs, commands }) }
}

describe('generating one report on request', () => {
  test('PDF: the template JSON goes to the PDF renderer with the report folder; the changed mark is cleared', async () => {
    const { calls, notes, p } = reportPane('pdf')
    p.state.format = 'pdf'
    p.state.changed.add('r1')
    await p.generate()
    const pdf = calls.find((c) => c[0] === 'generatePdfFromEditorState')
    expect(pdf.slice(1, 3)).toEqual(['s1', 'r1'])
    expect(JSON.parse(pdf[3]).root.children[0].children[0].text).toBe('Rows {{report:graph nodeId="gone"}}')
    expect(pdf[4]).toEqual({})
    expect(pdf[6]).toBe('/out')
    expect(calls.some((c) => c[0] === 'getReportPartialHtml')).toBe(false)
    expect(p.state.changed.has('r1')).toBe(false)
    expect(p.state.generating).toBe(false)
    expect(notes).toEqual([])
  })

  test('PDF that fails falls back to the HTML road without a notification', async () => {
    const { calls, notes, p } = reportPane('pdf', { generatePdfFromEditorState: 'renderer down' })
    await p.generate()
    const fin = calls.find((c) => c[0] === 'finalizeReport')
    expect(fin[3]).toBe('<p><div class="report-graph"><em>[Chart render failed for gone]</em></div></p>')
    expect(fin[4]).toBe('/out')
    expect(notes).toEqual([['Report auto-save', 'auto-save folder missing']])
  })

  test('HTML with charts is finalised here; plain text goes through the plain generation; a failure warns and clears generating', async () => {
    const { calls, notes, p } = reportPane('html', { generateReport: 'Report template node missing' })
    p.state.format = 'html'
    await p.generate()
    expect(calls.map((c) => c[0])).toEqual(['getReportPartialHtml', 'finalizeReport', 'reloadTree'])
    const plain = reportPane('plainText', { generateReport: 'Report template node missing' })
    plain.p.state.format = 'plainText'
    await plain.p.generate()
    expect(plain.calls.map((c) => c[0])).toEqual(['getReportPartialHtml', 'generateReport'])
    expect(plain.notes).toEqual([['Report generation failed', 'Report template node missing']])
    expect(plain.p.state.generating).toBe(false)
    expect(notes).toEqual([['Report auto-save', 'auto-save folder missing']])
  })

  test('applying the template stores it and marks the report as changed; a failure warns', async () => {
    const { calls, selectedNodeId, p } = reportPane('pdf')
    selectedNodeId.value = 't1'
    await p.select({ id: 't1', nodeKind: 'reportTemplate', parentId: 'r1' })
    expect(p.state.template).toMatchObject({ nodeId: 't1', loaded: true })
    expect(p.canRegenerate()).toBe(false)
    await p.applyTemplate('{"root":{}}')
    expect(calls.at(-2)).toEqual(['setTemplateDoc', 's1', 't1', '{"root":{}}'])
    expect(p.canRegenerate()).toBe(true)
    const failing = reportPane('pdf', { setTemplateDoc: 'refused' })
    failing.selectedNodeId.value = 't1'
    await failing.p.applyTemplate('{}')
    expect(failing.notes).toEqual([['Saving report template failed', 'refused']])
    expect(failing.p.state.changed.size).toBe(0)
  })
})

describe('the generated pane: Save As and the path builder', () => {
  test.each([
    ['plainText', '/home/u/Report.TXT', 'txt', '/tmp/r/out', '/home/u/Report.TXT'],
    ['html', '/home/u/out', 'html', '/tmp/r/out', '/home/u/out.html'],
    ['pdf', '/home/u/out.pdf.bak', 'pdf', '/tmp/r/out.pdf', '/home/u/out.pdf.bak.pdf'],
  ])('%s: the chosen path %j gets the .%s extension only when it lacks it; the generated file is copied', async (format, chosen, ext, src, dst) => {
    const { calls, notes, p } = reportPane(format, {}, [], { chooseSavePath: chosen })
    p.state.format = format
    p.state.generated.state = format === 'pdf' ? { outputPath: null, pdfPath: src } : { outputPath: src, pdfPath: '/tmp/r/other.pdf' }
    await p.saveAs()
    expect(calls.find((c) => c[0] === 'chooseSavePath')[1])
      .toEqual({ title: 'Save Generated Report', defaultPath: `report.${ext}`, filters: [{ name: ext.toUpperCase(), extensions: [ext] }] })
    expect(calls.find((c) => c[0] === 'copyFile').slice(1)).toEqual([src, dst])
    expect(notes).toEqual([])
  })

  test('Save As: a cancelled dialog copies nothing; a failed copy warns', async () => {
    const cancelled = reportPane('html', {}, [], { chooseSavePath: null })
    cancelled.p.state.generated.state = { outputPath: '/tmp/r/out' }
    await cancelled.p.saveAs()
    expect(cancelled.calls.some((c) => c[0] === 'copyFile')).toBe(false)
    const failing = reportPane('html', { copyFile: 'Permission denied' }, [], { chooseSavePath: '/ro/x.html' })
    failing.p.state.generated.state = { outputPath: '/tmp/r/out' }
    await failing.p.saveAs()
    expect(failing.notes).toEqual([['Save generated report failed', 'Permission denied']])
  })

  test('the path builder opens with the session variables, or with none and a warning', async () => {
    const { calls, notes, p } = reportPane('pdf')
    await p.openPathBuilder()
    expect(calls.at(-1)).toEqual(['getVariables', 's1'])
    expect(p.state.generated.builder).toEqual({ visible: true, variables: [{ name: '%g:status%', value: 'ok' }] })
    expect(notes).toEqual([])
    const failing = reportPane('pdf', { getVariables: 'Session not found' })
    await failing.p.openPathBuilder()
    expect(failing.p.state.generated.builder).toEqual({ visible: true, variables: [] })
    expect(failing.notes).toEqual([['Autosave variables unavailable', 'Session not found']])
  })

  test('auto-save settings are stored only while a generated node is selected, and kept in the state', async () => {
    const { calls, selectedNodeId, p } = reportPane('pdf')
    p.state.generated.autoSave = true
    p.state.generated.pathPattern = '{{report_autosave:logFilename}}.pdf'
    await p.storeAutoSave()
    expect(calls.some((c) => c[0] === 'setGeneratedAutoSave')).toBe(false)
    selectedNodeId.value = 'o1'
    p.state.generated.state = { status: 'ok' }
    await p.storeAutoSave()
    expect(calls.find((c) => c[0] === 'setGeneratedAutoSave').slice(1)).toEqual(['s1', 'o1', true, '{{report_autosave:logFilename}}.pdf'])
    expect(p.state.generated.state).toEqual({ status: 'ok', autoSaveEnabled: true, autoSavePathPattern: '{{report_autosave:logFilename}}.pdf' })
  })
})

describe('the chart pass after a run', () => {
  // A report whose format was never chosen is a PDF report, as the back end
  // generates it; a chosen HTML format takes the HTML road.
  test.each([
    ['format never set', undefined, 'generatePdfFromEditorState'],
    ['PDF chosen', 'pdf', 'generatePdfFromEditorState'],
    ['HTML chosen', 'html', 'getReportPartialHtml'],
  ])('%s: %s', async (_, format, road) => {
    const report = { id: 'r1', nodeKind: 'report', parentId: 'root', summary: 'R', children: ['t1', 'o1'] }
    if (format) report.reportOutputFormat = format
    const nodes = [report, { id: 't1', nodeKind: 'reportTemplate', parentId: 'r1', reportTemplateDoc: JSON.stringify(doc(para(text('Rows')))) },
      { id: 'o1', nodeKind: 'reportGenerated', parentId: 'r1' }]
    const calls = []
    const commands = Object.fromEntries(['getGraphData', 'generatePdfFromEditorState', 'finalizeReport'].map((n) => [n, async () => { calls.push(n); return null }]))
    commands.getReportPartialHtml = async () => { calls.push('getReportPartialHtml'); return { html: '<p>Rows</p>', graphNodeIds: [] } }
    const out = await runChartPass({ sessionId: 's1', reportDir: '/out', nodes, commands, prefs: {} })
    expect(out.ok).toBe(1)
    expect(calls[0]).toBe(road)
  })

  // After an interactive run the pass's tally stays unshown, but a failure
  // is a warning with its text: the whole pass failing, or reports whose
  // charts could not be embedded.
  test.each([
    ['a pass that throws', () => ({ nodes: null }), "reading 'map'"],
    ['a report that fails', (nodes) => ({ nodes, failing: true }), 'R: Report r1 not found'],
    ['a pass that succeeds', (nodes) => ({ nodes }), null],
  ])('%s', async (_, make, detail) => {
    const report = { id: 'r1', nodeKind: 'report', parentId: 'root', summary: 'R', reportOutputFormat: 'html', children: ['o1'] }
    const { nodes, failing } = make([report, { id: 'o1', nodeKind: 'reportGenerated', parentId: 'r1' }])
    const commands = {
      getGraphData: async () => null,
      finalizeReport: async () => null,
      getReportPartialHtml: async () => {
        if (failing) throw new Error('Report r1 not found')
        return { html: '<p>Rows</p>', graphNodeIds: [] }
      },
    }
    const warned = []
    await chartPassAfterRun({ sessionId: 's1', reportDir: null, nodes, commands, prefs: {} }, (summary, text) => warned.push([summary, text]))
    if (!detail) expect(warned).toEqual([])
    else {
      expect(warned.length).toBe(1)
      expect(warned[0][0]).toBe('Chart embedding failed for one or more reports')
      expect(warned[0][1]).toContain(detail)
    }
  })
})
