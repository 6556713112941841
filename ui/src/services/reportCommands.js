// Wrappers of the report commands.
import { invoke } from '../bridge/index.js'
import { choosePath, mayReplace, suggestedPath } from './pathChooser.js'

// The host's save dialog, or the page's own path field where there is none.
export const chooseSavePath = (options) => choosePath({ ...options, save: true })
export { mayReplace, suggestedPath }

export const getTemplateDoc = (sessionId, nodeId) => invoke('ra_get_template_doc', { sessionId, nodeId })
export const setTemplateDoc = (sessionId, nodeId, doc) => invoke('ra_set_template_doc', { sessionId, nodeId, doc })
export const setReportOutputFormat = (sessionId, reportNodeId, outputFormat) => invoke('ra_set_report_output_format', { sessionId, reportNodeId, outputFormat })
export const getGeneratedReport = (sessionId, nodeId) => invoke('ra_get_generated_report', { sessionId, nodeId })
export const generateReport = (sessionId, reportNodeId, reportAutosaveBaseDir) => invoke('ra_generate_report', { sessionId, reportNodeId, reportAutosaveBaseDir })
export const getReportPartialHtml = (sessionId, reportNodeId) => invoke('ra_get_report_partial_html', { sessionId, reportNodeId })
export const finalizeReport = (sessionId, reportNodeId, finalHtml, reportAutosaveBaseDir) =>
  invoke('ra_finalize_report', { sessionId, reportNodeId, finalHtml, reportAutosaveBaseDir })
export const generatePdfFromEditorState = (sessionId, reportNodeId, editorStateJson, graphSvgs, pdfConfig, reportAutosaveBaseDir) =>
  invoke('ra_generate_pdf_from_editor_state', { sessionId, reportNodeId, editorStateJson, graphSvgs, pdfConfig, reportAutosaveBaseDir })
export const getGraphData = (sessionId, nodeId) => invoke('ra_get_graph_data', { sessionId, nodeId })
export const readBinaryFile = (path) => invoke('read_binary_file', { path })
export const setReportPdfSettings = (sessionId, reportNodeId, o) =>
  invoke('ra_set_report_pdf_settings', {
    sessionId, reportNodeId, pdfPageSize: o.pageSize ?? null, pdfMarginTopMm: o.marginTopMm ?? null, pdfMarginRightMm: o.marginRightMm ?? null,
    pdfMarginBottomMm: o.marginBottomMm ?? null, pdfMarginLeftMm: o.marginLeftMm ?? null, pdfLineSpacing: o.lineSpacing ?? null,
  })
export const setGeneratedAutoSave = (sessionId, generatedNodeId, enabled, pathPattern) =>
  invoke('ra_set_generated_auto_save', { sessionId, generatedNodeId, enabled, pathPattern })
export const copyFile = (srcPath, dstPath) => invoke('copy_file', { srcPath, dstPath })
export const getMarkers = (sessionId) => invoke('ra_get_markers', { sessionId })
export const getVariables = (sessionId) => invoke('ra_get_variables', { sessionId })
