// The report panes of the analysis screen: the template pane (load, apply,
// page settings), the generated-output pane (state, format, preview) and
// generating one report on request through the PDF road or the HTML road.
import { reactive } from 'vue'
import * as rc from './reportCommands.js'
import { chartIdsIn, chartsNeeded, drawChartsInto, drawChartJpeg, pdfSettings } from './reportCharts.js'
import { isEditorStateText, rebuildEditorState } from '../lib/templateDoc.js'
import { sanitizeHtml } from '../lib/sanitizeHtml.js'
import { errorText } from '../lib/format.js'

const baseDir = (prefs) => String(prefs.reportDirectory ?? '').trim() || null
const childOfKind = (nodesById, node, kind) => (node?.children ?? []).map((id) => nodesById.get(id)).find((n) => n?.nodeKind === kind) ?? null
const PDF_FIELDS = [['pageSize', 'pdfPageSize'], ['marginTopMm', 'pdfMarginTopMm'], ['marginRightMm', 'pdfMarginRightMm'],
  ['marginBottomMm', 'pdfMarginBottomMm'], ['marginLeftMm', 'pdfMarginLeftMm'], ['lineSpacing', 'pdfLineSpacing']]

// The report's own page settings as the editor takes them.
export function pdfOverridesOf(reportNode) {
  const o = {}
  for (const [k, stored] of PDF_FIELDS) if (reportNode?.[stored] != null) o[k] = reportNode[stored]
  return o
}

// `session` is the screen's session tree; `report` has warning; `chartVisibility(id)`
// the legend state the screen keeps for a chart; `templateEditor()` the open editor.
export function createReportPane({ session, sessionId, report, prefs, chartVisibility = () => null, templateEditor = () => null, commands = rc }) {
  const { selectedNodeId, selectedNode, nodesById, reloadTree } = session
  const state = reactive({
    format: 'pdf',
    generating: false,
    changed: new Set(),
    template: { nodeId: null, text: '', loaded: false, markers: [] },
    generated: { state: null, autoSave: false, pathPattern: '', preview: null, builder: { visible: false, variables: [] } },
  })
  let seq = 0

  const reportIdOf = (node) => (node?.nodeKind === 'report' ? node.id : node?.parentId)
  const reportFormat = (reportId) => nodesById.value.get(reportId)?.reportOutputFormat ?? 'pdf'

  async function showPreview(gen) {
    const path = gen?.outputPath || gen?.pdfPath
    if (state.generated.preview?.url) URL.revokeObjectURL(state.generated.preview.url)
    state.generated.preview = null
    if (!path) return
    const mime = gen.outputMime || 'application/pdf'
    try {
      if (mime === 'application/pdf') {
        state.generated.preview = { kind: 'pdf', path: gen.autosavePath || path }
        return
      }
      const bytes = new Uint8Array(await commands.readBinaryFile(path))
      if (mime === 'text/plain') state.generated.preview = { kind: 'text', text: new TextDecoder().decode(bytes) }
      else if (mime === 'text/html') state.generated.preview = { kind: 'html', html: sanitizeHtml(new TextDecoder().decode(bytes), { wholeDocument: true }) }
      else state.generated.preview = { kind: 'object', url: URL.createObjectURL(new Blob([bytes], { type: mime })) }
    } catch (e) {
      report.warning('Generated report preview unavailable', errorText(e))
    }
  }

  async function refreshGenerated(nodeId = selectedNodeId.value) {
    const s = seq
    const gen = await commands.getGeneratedReport(sessionId(), nodeId)
    if (s !== seq) return
    const node = nodesById.value.get(nodeId)
    state.generated.state = gen ?? null
    state.generated.autoSave = gen?.autoSaveEnabled ?? false
    state.generated.pathPattern = gen?.autoSavePathPattern ?? ''
    state.format = reportFormat(node?.parentId)
    await showPreview(gen)
  }

  // The template of a report as editor-state JSON, for the PDF renderer.
  async function templateJson(reportId) {
    const reportNode = nodesById.value.get(reportId)
    const tmpl = childOfKind(nodesById.value, reportNode, 'reportTemplate')
    const open = templateEditor()
    if (open && tmpl && state.template.nodeId === tmpl.id) return open.getEditorStateJson()
    let text
    if (tmpl && state.template.nodeId === tmpl.id && state.template.loaded && isEditorStateText(state.template.text)) text = state.template.text
    else text = await commands.getTemplateDoc(sessionId(), tmpl?.id)
    return isEditorStateText(text) ? String(text).trim() : rebuildEditorState(text)
  }

  async function pdfRoute(reportId) {
    const json = await templateJson(reportId)
    const images = {}
    for (const id of [...new Set(chartIdsIn(json))]) {
      const node = nodesById.value.get(id)
      if (!node?.graphConfig) continue
      try {
        const jpeg = await drawChartJpeg({ getGraphData: commands.getGraphData, sessionId: sessionId(), node })
        if (jpeg) images[id] = jpeg
      } catch {}
    }
    return commands.generatePdfFromEditorState(sessionId(), reportId, json, images, pdfSettings(prefs), baseDir(prefs))
  }

  async function htmlRoute(reportId) {
    const partial = await commands.getReportPartialHtml(sessionId(), reportId)
    const ids = chartsNeeded(partial)
    if (!ids.length) return commands.generateReport(sessionId(), reportId, baseDir(prefs))
    const html = await drawChartsInto(partial.html, ids, { nodes: nodesById.value, getGraphData: commands.getGraphData, sessionId: sessionId(), visibilityOf: chartVisibility })
    return commands.finalizeReport(sessionId(), reportId, html, baseDir(prefs))
  }

  async function afterGeneration(reportId, warning) {
    await reloadTree()
    if (selectedNode.value?.nodeKind === 'reportGenerated') await refreshGenerated()
    if (warning) report.warning('Report auto-save', warning)
    state.changed.delete(reportId)
  }

  async function generate() {
    const node = selectedNode.value
    if (!sessionId() || !node) return
    state.generating = true
    const reportId = reportIdOf(node)
    try {
      if (state.format === 'pdf') {
        let done = false
        let warning = null
        try {
          warning = await pdfRoute(reportId)
          done = true
        } catch {}
        if (done) return await afterGeneration(reportId, warning)
      }
      await afterGeneration(reportId, await htmlRoute(reportId))
    } catch (e) {
      report.warning('Report generation failed', errorText(e))
    } finally {
      state.generating = false
    }
  }

  return {
    state,
    generate,
    pdfRoute,
    htmlRoute,
    canRegenerate: () => !state.generating && state.changed.has(reportIdOf(selectedNode.value)),
    // A report, template or generated node was selected.
    async select(node) {
      const s = ++seq
      state.format = reportFormat(reportIdOf(node))
      if (node.nodeKind === 'reportTemplate') {
        state.template.loaded = false
        state.template.nodeId = node.id
        const text = await commands.getTemplateDoc(sessionId(), node.id)
        const markers = await commands.getMarkers(sessionId()).catch(() => [])
        if (s !== seq) return
        state.template.markers = markers ?? []
        state.template.text = text ?? ''
        state.template.loaded = true
      } else if (node.nodeKind === 'reportGenerated') {
        await refreshGenerated(node.id)
      }
    },
    async applyTemplate(doc) {
      const node = selectedNode.value
      try {
        await commands.setTemplateDoc(sessionId(), node.id, doc)
        state.template.text = doc
        state.changed.add(node.parentId)
        await reloadTree()
      } catch (e) {
        report.warning('Saving report template failed', errorText(e))
      }
    },
    async setPdfOverrides(o) {
      const node = selectedNode.value
      try {
        await commands.setReportPdfSettings(sessionId(), node.parentId, o)
        await reloadTree()
      } catch (e) {
        report.warning('Saving page settings failed', errorText(e))
      }
    },
    async setFormat(format) {
      const node = selectedNode.value
      state.format = format
      try {
        await commands.setReportOutputFormat(sessionId(), node.parentId, format)
        await reloadTree()
      } catch (e) {
        report.warning('Failed to set report output format', errorText(e))
        return
      }
      await generate()
    },
    async saveAs() {
      const gen = state.generated.state
      const ext = state.format === 'html' ? 'html' : state.format === 'plainText' ? 'txt' : 'pdf'
      try {
        let path = await commands.chooseSavePath({ title: 'Save Generated Report', defaultPath: commands.suggestedPath ? await commands.suggestedPath(`report.${ext}`) : `report.${ext}`, filters: [{ name: ext.toUpperCase(), extensions: [ext] }] })
        if (!path) return
        if (!path.toLowerCase().endsWith(`.${ext}`)) path += `.${ext}`
        if (commands.mayReplace && !(await commands.mayReplace(path))) return
        await commands.copyFile(gen.outputPath || gen.pdfPath, path)
      } catch (e) {
        report.warning('Save generated report failed', errorText(e))
      }
    },
    // The path builder opens with the session's variables (none when they
    // cannot be read).
    async openPathBuilder() {
      let variables = []
      try {
        variables = (await commands.getVariables(sessionId())) ?? []
      } catch (e) {
        report.warning('Autosave variables unavailable', errorText(e))
      }
      state.generated.builder.variables = variables
      state.generated.builder.visible = true
    },
    async storeAutoSave() {
      const node = selectedNode.value
      if (node?.nodeKind !== 'reportGenerated') return
      const { autoSave, pathPattern } = state.generated
      try {
        await commands.setGeneratedAutoSave(sessionId(), node.id, autoSave, pathPattern)
        await reloadTree()
        if (state.generated.state) Object.assign(state.generated.state, { autoSaveEnabled: autoSave, autoSavePathPattern: pathPattern })
      } catch (e) {
        report.warning('Auto-save settings failed', errorText(e))
      }
    },
    dispose() {
      if (state.generated.preview?.url) URL.revokeObjectURL(state.generated.preview.url)
    },
  }
}
