// The application's life cycle: the launch's log, session or workspace; the
// dirty state of each row; the close of a tab with unsaved changes; and the
// quit, where the page holds the window's close and ends the process itself.
import { reactive } from 'vue'
import { invoke } from '../bridge/index.js'
import * as ra from './raCommands.js'
import { rowFilterTarget } from './filterFile.js'
import { baseName, errorText } from '../lib/format.js'

// `selectTab(row)` shows a row's tab, `hideTab(row)` takes it away.
export function createAppLifecycle({ ws, batch, preferences, notify, refreshCells, selectTab, hideTab }) {
  const unsavedEditor = reactive({})
  const closeDialog = reactive({ open: false, row: null })
  const quit = reactive({ open: false, dirtyCount: 0, workspaceUnsaved: false, busy: false })
  let headless = false
  let quitting = false

  async function rowDirty(r) {
    try {
      return (await ra.isDirty(r.sessionId)) || !!unsavedEditor[r.fileId]
    } catch {
      return r.dirty || !!unsavedEditor[r.fileId]
    }
  }
  async function refreshDirty(r) {
    try {
      ws.setDirtyState(r.fileId, (await ra.isDirty(r.sessionId)) || !!unsavedEditor[r.fileId])
    } catch {
      ws.setDirtyState(r.fileId, !!unsavedEditor[r.fileId])
    }
  }

  // events from an analysis screen
  function onSessionSaved(fileId, path) {
    ws.updateEntrySessionPath(fileId, path)
    unsavedEditor[fileId] = false
    ws.setDirtyState(fileId, false)
    refreshCells()
  }
  async function onDirtyChanged(fileId, d) {
    unsavedEditor[fileId] = d
    const r = ws.find(fileId)
    if (!r) return
    if (d) ws.setDirtyState(fileId, true)
    else ws.setDirtyState(fileId, await ra.isDirty(r.sessionId).catch(() => false))
  }

  // save of one row's filter file: "saved" or "not saved"
  async function saveRowFilter(r) {
    const path = await rowFilterTarget(r, ws.state.rows)
    if (!path) return 'not saved'
    await ra.save(r.sessionId, path, false)
    ws.updateEntrySessionPath(r.fileId, path)
    unsavedEditor[r.fileId] = false
    ws.setDirtyState(r.fileId, false)
    if (r.sourceType === 'file') preferences.recordRecentLogSession(r.metadata?.filePath ?? r.sourcePath, path, baseName(path))
    return 'saved'
  }

  async function closeTab(r) {
    if (await rowDirty(r)) Object.assign(closeDialog, { open: true, row: r })
    else hideTab(r)
  }
  function discardAndClose() {
    closeDialog.open = false
    hideTab(closeDialog.row)
  }
  async function saveAndClose() {
    try {
      if ((await saveRowFilter(closeDialog.row)) !== 'saved') return
      closeDialog.open = false
      hideTab(closeDialog.row)
    } catch (e) {
      notify('error', 'Could not save session', errorText(e))
    }
  }

  // `reloaded`: the page was reloaded and showed its rows again, so the
  // launch's log or workspace is open already.
  async function launch(reloaded = false) {
    let cfg
    try {
      cfg = await invoke('get_launch_config')
    } catch {
      return
    }
    if (cfg.reportDir && String(cfg.reportDir).trim()) preferences.applyCliReportDirectoryOverride(cfg.reportDir)
    if (cfg.spillEnabled !== null || cfg.spillDir !== null || cfg.spillThreshold !== null) {
      preferences.applyCliSpillOverride(cfg.spillEnabled, cfg.spillDir, cfg.spillThreshold)
    }
    headless = !!cfg.headless
    if (reloaded && !headless) return
    try {
      if ((cfg.mode === 'guiLogSession' || cfg.mode === 'headlessLogSession') && cfg.logfile && cfg.session) {
        await ws.clearWorkspace()
        batch.state.path = null
        const fileId = await ws.addWorkspaceRow(String(cfg.logfile).trim()).catch(() => null)
        const row = fileId && ws.find(fileId)
        if (!row) throw new Error('Failed to open log workspace')
        if (!(await ra.pathExists(String(cfg.session).trim()))) throw new Error(`Session file not found: ${String(cfg.session).trim()}`)
        await ra.load(row.sessionId, String(cfg.session).trim())
        ws.updateEntrySessionPath(fileId, cfg.session)
        refreshCells()
        if (cfg.mode === 'guiLogSession') {
          await selectTab(row)
          preferences.recordRecentLogSession(cfg.logfile, cfg.session, baseName(cfg.session))
          return
        }
        const ok = await batch.headlessRun()
        await invoke('exit_app', { code: ok ? 0 : 1 })
      } else if (cfg.mode === 'guiBatchFile' && cfg.batchfile) {
        await batch.load(cfg.batchfile)
      } else if (cfg.mode === 'headlessBatchFile' && cfg.batchfile) {
        if (!(await batch.load(cfg.batchfile))) throw new Error('Workspace could not be opened or contained no loadable sessions.')
        const ok = await batch.headlessRun()
        await invoke('exit_app', { code: ok ? 0 : 1 })
      }
    } catch (e) {
      const text = errorText(e)
      await invoke('headless_log_error', { message: text }).catch(() => {})
      if (!headless) notify('error', 'Could not open startup workspace', text)
      else await invoke('exit_app', { code: 1 }).catch(() => {})
    }
  }

  async function collectDirty() {
    const out = []
    for (const r of ws.state.rows) {
      try {
        if ((await ra.isDirty(r.sessionId)) || unsavedEditor[r.fileId]) out.push(r)
      } catch {
        // a failed query is not counted
      }
    }
    return out
  }
  async function exitNow() {
    quitting = true
    await preferences.savePreferencesNow()
    await invoke('exit_app', { code: 0 })
  }
  async function onCloseRequest() {
    if (quitting) {
      await invoke('exit_app', { code: 0 })
      return
    }
    const dirty = await collectDirty()
    const workspaceUnsaved = batch.unsaved()
    if (!dirty.length && !workspaceUnsaved) return exitNow()
    Object.assign(quit, { open: true, dirtyCount: dirty.length, workspaceUnsaved, busy: false })
  }
  function discardAndQuit() {
    quit.open = false
    exitNow()
  }
  async function saveAllAndQuit() {
    quit.busy = true
    try {
      for (const r of await collectDirty()) {
        if ((await saveRowFilter(r)) !== 'saved') {
          quit.open = false
          return
        }
      }
      if (batch.unsaved() && !(await batch.save())) {
        quit.open = false
        return
      }
      quit.open = false
      await exitNow()
    } catch (e) {
      notify('error', 'Could not save before quitting', errorText(e))
    } finally {
      quit.busy = false
    }
  }

  return {
    unsavedEditor, closeDialog, quit, isHeadless: () => headless,
    refreshDirty, onSessionSaved, onDirtyChanged, closeTab, discardAndClose, saveAndClose,
    launch, onCloseRequest, discardAndQuit, saveAllAndQuit,
  }
}
