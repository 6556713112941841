// Wrappers of the analysis-session commands.
import { invoke } from '../bridge/index.js'
import { notifyAttached } from './notifications.js'

const text = (v) => {
  const t = String(v ?? '').trim()
  return t ? t : null
}

export const createSession = (fileId) => invoke('ra_create_session', { fileId })
export const resetForFile = (sessionId, fileId) => invoke('ra_reset_for_file', { sessionId, fileId })
export const getTree = (sessionId) => invoke('ra_get_tree', { sessionId })
export const cloneSession = (sessionId) => invoke('ra_clone_session', { sessionId })
export const removeSession = (sessionId) => invoke('ra_remove_session', { sessionId })
export const isDirty = (sessionId) => invoke('ra_is_dirty', { sessionId })
export const resetSessionToBlank = (sessionId) => invoke('ra_reset_session_to_blank', { sessionId })
export const pathExists = (filePath) => invoke('ra_path_exists', { filePath })
export const run = (sessionId, nodeId, o) =>
  invoke('ra_run', {
    sessionId,
    nodeId,
    parallelEnabled: o.parallelEnabled,
    maxParallelWorkers: o.maxParallelWorkers,
    reportAutosaveBaseDir: text(o.reportAutosaveBaseDir),
    maxResultsPerNode: o.maxResultsPerNode ?? null,
    spillEnabled: o.spillEnabled ?? null,
    spillThreshold: o.spillThreshold ?? null,
    spillDir: text(o.spillDir),
  })
// The run options of `run` from the preferences' run settings.
export const runSettings = (prefs) => ({
  parallelEnabled: prefs.parallelEnabled,
  maxParallelWorkers: prefs.maxParallelWorkers,
  reportAutosaveBaseDir: prefs.reportDirectory,
  maxResultsPerNode: prefs.maxResultsPerNode,
  spillEnabled: prefs.spillEnabled,
  spillThreshold: prefs.spillThreshold,
  spillDir: prefs.spillDirectory,
})
export const getRunStatus = (sessionId) => invoke('ra_get_run_status', { sessionId })
export const cancelRun = (sessionId) => invoke('ra_cancel_run', { sessionId })
// A save that succeeded may answer a warning about something beside it
// (the list of the user's chosen files could not be kept): it is shown,
// and the save answers null as before.
const savedWithWarning = (answer) => {
  if (answer?.warning) notifyAttached('warn', 'Saved, with a warning', answer.warning)
  return null
}
export const save = (sessionId, filePath, stripAiNodes = false) =>
  invoke('ra_save', { sessionId, filePath, stripAiNodes }).then(savedWithWarning)
export const load = (sessionId, filePath) => invoke('ra_load', { sessionId, filePath })
export const addNode = (sessionId, parentId, pattern, replacement, searchType) =>
  invoke('ra_add_node', { sessionId, parentId, pattern, replacement, searchType })
export const updateNode = (sessionId, nodeId, f) =>
  invoke('ra_update_node', {
    sessionId,
    nodeId,
    pattern: f.pattern,
    extraPatterns: f.extraPatterns ?? null,
    extraReplacements: f.extraReplacements ?? null,
    replacement: f.replacement,
    searchType: f.searchType,
    resultView: f.resultView,
    tableConfig: f.tableConfig ?? null,
    summary: f.summary,
  })
export const copySubtree = (sessionId, sourceNodeId, targetParentId) => invoke('ra_copy_subtree', { sessionId, sourceNodeId, targetParentId })
export const deleteNode = (sessionId, nodeId) => invoke('ra_delete_node', { sessionId, nodeId })
export const moveNode = (sessionId, nodeId, direction) => invoke('ra_move_node', { sessionId, nodeId, direction })
export const setNodeEnabled = (sessionId, nodeId, enabled) => invoke('ra_set_node_enabled', { sessionId, nodeId, enabled })
export const setNodeRange = (sessionId, nodeId, startLine, endLine) => invoke('ra_set_node_range', { sessionId, nodeId, startLine, endLine })
export const setNodeWindow = (sessionId, nodeId, w) =>
  invoke('ra_set_node_window', { sessionId, nodeId, startToken: w.startToken, endToken: w.endToken, linesBeforeStart: w.linesBeforeStart, linesAfterEnd: w.linesAfterEnd })
export const setNodeContext = (sessionId, nodeId, c) =>
  invoke('ra_set_node_context', { sessionId, nodeId, linesBefore: c.linesBefore, linesAfter: c.linesAfter, concatenate: c.concatenate, separator: c.separator })
export const setActions = (sessionId, nodeId, actions) => invoke('ra_set_actions', { sessionId, nodeId, actions })
export const getMarkers = (sessionId) => invoke('ra_get_markers', { sessionId })
export const addMarker = (sessionId, nodeId, lineIndex, description) => invoke('ra_add_marker', { sessionId, nodeId, lineIndex, description })
export const getResults = (sessionId, nodeId, offset, limit) => invoke('ra_get_results', { sessionId, nodeId, offset, limit })
export const getResultCount = (sessionId, nodeId) => invoke('ra_get_result_count', { sessionId, nodeId })
export const resultTextSearch = (sessionId, nodeId, query, caseInsensitive) => invoke('ra_result_text_search', { sessionId, nodeId, query, caseInsensitive })
export const getMacroNames = (sessionId) => invoke('ra_get_macro_names', { sessionId })
export const getRegexMacros = (sessionId) => invoke('ra_get_regex_macros', { sessionId })
// The session's regular-expression macros for a designer's preview: none
// without a session or when they cannot be read.
export async function regexMacrosOrNone(sessionId) {
  if (!sessionId) return {}
  try {
    return (await getRegexMacros(sessionId)) ?? {}
  } catch {
    return {}
  }
}
export const getCaptureNames = (pattern) => invoke('ra_get_capture_names', { pattern })
export const addReport = (sessionId, name) => invoke('ra_add_report', { sessionId, name })
export const exportResults = (sessionId, nodeId, format, columns = [], rowIndexes = []) =>
  invoke('ra_export_results', { sessionId, nodeId, format, columns, rowIndexes })
export const saveBatchWorkspace = (filePath, json) => invoke('ra_save_batch_workspace', { filePath, json }).then(savedWithWarning)
export const loadBatchWorkspace = (filePath) => invoke('ra_load_batch_workspace', { filePath })
export const updateTableViewState = (sessionId, nodeId, viewState) => invoke('ra_update_table_view_state', { sessionId, nodeId, viewState })
export const setTableColumnWidths = (sessionId, nodeId, widths) => invoke('ra_set_table_column_widths', { sessionId, nodeId, widths })
export const getTableColumnDistinctValues = (sessionId, nodeId, columnHeader) =>
  invoke('ra_get_table_column_distinct_values', { sessionId, nodeId, columnHeader })
export const tableViewTextSearch = (sessionId, nodeId, query, caseInsensitive) => invoke('ra_table_view_text_search', { sessionId, nodeId, query, caseInsensitive })
export const findRangeColumnMaxN = (sessionId, nodeId, prefix, suffixes, maxStated) =>
  invoke('ra_find_range_column_max_n', { sessionId, nodeId, prefix, suffixes, maxStated })
