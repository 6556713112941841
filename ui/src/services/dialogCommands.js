// The bridge calls of the session dialogs (variables, macros, markers) and of
// the Preferences dialog: the dialogs reach the back end only through these.
import { invoke, openDialog } from '../bridge/index.js'

// A call on one session's lists: `sessionId()` is read at each call; a
// failure goes to `onFailed(name, error)` and the call answers undefined.
export function sessionCaller(sessionId, onFailed) {
  return async (name, args) => {
    try {
      return await invoke(name, { sessionId: sessionId(), ...args })
    } catch (e) {
      onFailed(name, e)
      return undefined
    }
  }
}

export const mcpStatus = () => invoke('mcp_status')
export const mcpStart = (port) => invoke('mcp_start', { port: Number(port) })
export const mcpStop = () => invoke('mcp_stop')
export const setLlmHistoryEnabled = (enabled) => invoke('mcp_set_llm_history_enabled', { enabled })
export const indexCacheStats = () => invoke('index_cache_stats')
export const clearIndexCache = () => invoke('clear_index_cache')
export const defaultReportDirectory = () => invoke('default_report_directory')
export const importReportFont = (path) => invoke('ra_import_report_font', { path })
export const pickFolder = (title) => openDialog({ title, directory: true, multiple: false })
export const pickReportFont = () =>
  openDialog({ title: 'Choose a TrueType (.ttf) report font', multiple: false, filters: [{ name: 'TrueType font', extensions: ['ttf'] }] })
