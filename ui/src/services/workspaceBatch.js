// Workspace files and Run All: loading a workspace file into the rows (with
// consent for its commands), saving the rows, running enabled rows with
// their progress and summary, and the headless batch run over them.
import { reactive } from 'vue'
import { invoke } from '../bridge/index.js'
import * as ra from './raCommands.js'
import { commandRunId } from './commandConsent.js'
import { composeWorkspace, parseWorkspace, workspaceComposition, withWorkspaceExtension, textDigest } from '../lib/workspaceFile.js'
import { baseName, errorText } from '../lib/format.js'
import { runSummary, failedReports } from '../lib/runAllText.js'
import { runChartPass } from './reportChartPass.js'
import * as reportCommands from './reportCommands.js'

const NOT_READY = 'Resolve log/session issues in Workspace Manager before running this workspace.'
const NO_CONSENT = 'Shell-command consent not granted. Use Workspace Manager → Run All to grant consent first.'
const NO_COMMAND = 'Command workspace has no command configured'
export const WORKSPACE_FILTERS = [{ name: 'Sablemoor Workspace', extensions: ['tvworkspace', 'tvbatch'] }]

const trimOrNull = (s) => (String(s ?? '').trim() ? String(s).trim() : null)
export const displayPath = (r) => (r.sourceType === 'command' ? `[cmd] ${r.sourcePath}` : r.metadata?.filePath ?? r.sourcePath)

// deps: { ws, prefs, preferences, notify, consent, askConsent(path, commands),
//   isHeadless(), showRow(row), refreshCells(), bumpLoad(), bumpRun(),
//   chooseSavePath(options), chooseOpenPath(options), showHome(),
//   mayReplace(path) (asks before an existing file is replaced; answers
//   whether it may be), markAgreed(path) (a file loaded or written) }
export function createWorkspaceBatch(deps) {
  const { ws, prefs, preferences, notify, consent } = deps
  const state = reactive({
    path: null,
    known: false,
    saved: null,
    running: false,
    status: '',
    dialogOpen: false,
    runs: [],
    now: Date.now(),
  })
  let ticker = null

  // A user's answer counts for the back end too, which refuses command runs
  // without it.
  async function grant(command, decision) {
    consent.record(command, decision)
    await invoke('grant_command_consent', { command, decision }).catch((e) => notify('warn', 'Could not record consent', errorText(e)))
  }

  const rows = () => ws.state.rows
  const markSaved = () => {
    state.known = true
    state.saved = workspaceComposition(rows(), state.path)
  }
  // The path field on the home tab: a typed path makes the workspace known,
  // an emptied field forgets the path.
  function setPath(text) {
    const p = String(text ?? '').trim()
    if (p) {
      state.path = p
      state.known = true
    } else state.path = null
  }
  const unsaved = () => state.known && rows().some((r) => r.includeInBatch) && state.saved !== workspaceComposition(rows(), state.path)

  // Writes the rows to `path`; answers the path written, or null when the
  // user declined to replace the file there.
  async function write(path) {
    const p = withWorkspaceExtension(path).replace(/\\/g, '/')
    if (deps.mayReplace && !(await deps.mayReplace(p))) return null
    await ra.saveBatchWorkspace(p, composeWorkspace(rows(), p))
    deps.markAgreed?.(p)
    state.path = p
    markSaved()
    preferences.recordRecentBatch(p, baseName(p))
    return p
  }

  const dialog = (title, path) => ({ title, defaultPath: path || 'untitled.tvworkspace', filters: WORKSPACE_FILTERS })

  // Saves to the workspace path (asking for one when it is not a path);
  // answers whether the file was written.
  async function save() {
    if (!rows().length) return false
    let path = state.path ?? ''
    if (!/[/\\]/.test(path)) {
      path = await deps.chooseSavePath(dialog('Save Sablemoor Workspace (.tvworkspace)', path))
      if (!path) return false
    }
    return (await write(path)) !== null
  }

  async function saveAs() {
    const path = await deps.chooseSavePath(dialog('Save Sablemoor Workspace (.tvworkspace)', state.path))
    if (!path) return
    try {
      const written = await write(path)
      if (written) notify('info', 'Workspace saved', written)
    } catch (e) {
      notify('error', 'Failed to save workspace', errorText(e))
    }
  }

  async function openWithDialog() {
    const path = await deps.chooseOpenPath({ title: 'Load Sablemoor Workspace (.tvworkspace)', filters: WORKSPACE_FILTERS })
    if (!path) return
    try {
      await load(path)
    } catch (e) {
      notify('error', 'Failed to load workspace', errorText(e))
    }
  }

  // Trust of the file whose text was parsed: its digest must be the one the
  // back end found trusted, so a file changed between the two reads is not.
  async function trusted(path, text) {
    try {
      const t = await invoke('workspace_check_trust', { filePath: path })
      return !!t?.isTrusted && t.hash === (await textDigest(text))
    } catch (e) {
      notify('warn', 'Could not verify workspace trust', errorText(e))
      return false
    }
  }

  // Loads a workspace file into the rows; answers whether it was loaded.
  async function load(path) {
    let requests
    let text
    try {
      text = await ra.loadBatchWorkspace(path)
      requests = parseWorkspace(String(text), path)
    } catch (e) {
      notify('error', 'Could not read workspace file', errorText(e))
      return false
    }
    const commands = requests.filter((q) => q.sourceType === 'command').map((q) => q.source)
    if (commands.length) {
      let decision = 'cancel'
      if (await trusted(path, text)) {
        // the back end granted the file's commands when it found it trusted
        for (const c of commands) consent.record(c, 'trust')
      } else if (!deps.isHeadless()) {
        decision = await deps.askConsent(path, commands)
        if (decision === 'cancel') {
          notify('info', 'Batch load cancelled', path)
          return false
        }
        if (decision !== 'trust' && decision !== 'allowOnce') {
          notify('warn', 'Batch load cancelled', `Unknown consent decision: ${JSON.stringify(decision)}`)
          return false
        }
        if (decision === 'trust') {
          await invoke('workspace_add_trust', { filePath: path }).catch((e) => notify('warn', 'Could not record workspace trust', errorText(e)))
        }
        for (const c of commands) await grant(c, decision)
      }
    }
    await ws.clearWorkspace()
    state.path = path
    // Its own file: saved back to it without a question.
    deps.markAgreed?.(path)
    let attention = false
    const batch = []
    for (const q of requests) {
      const label = q.sourceType === 'command' ? `[command] ${q.source}` : q.source
      const entry = { name: q.sourceType === 'command' ? label : baseName(q.source), filePath: q.source, sessionId: null, status: 'failed' }
      batch.push(entry)
      let fileId
      try {
        fileId = q.sourceType === 'command' ? await ws.addWorkspaceCommand(q.source) : await ws.addWorkspaceRow(q.source)
      } catch (e) {
        notify('warn', 'Batch entry could not be opened — added as placeholder', `${label}: ${errorText(e)}`)
        attention = true
        try {
          fileId = q.sourceType === 'command' ? await ws.addWorkspacePlaceholderCommand(q.source, errorText(e))
            : await ws.addWorkspacePlaceholderFile(q.source, errorText(e))
        } catch (e2) {
          notify('error', 'Could not add workspace row for batch entry', `${label}: ${errorText(e2)}`)
          continue
        }
      }
      const row = ws.find(fileId)
      Object.assign(row, { enabled: q.enabled, openByDefault: q.openByDefault, autoRun: q.autoRun, includeInBatch: true })
      if (q.sessionPath) {
        try {
          await ra.load(row.sessionId, q.sessionPath)
          Object.assign(row, { sessionPath: q.sessionPath, dirty: false })
        } catch (e) {
          notify('warn', 'Session could not be loaded for a batch entry', `${q.sessionPath}: ${errorText(e)}`)
          attention = true
          row.sessionPath = q.sessionPath
          if (row.status === 'ready') row.status = 'sessionLoadError'
        }
      }
      if (row.status === 'ready') Object.assign(entry, { sessionId: row.sessionId, status: 'loaded' })
    }
    // The agent server works on the rows just loaded, also when it starts later.
    await invoke('mcp_set_batch', { batchPath: path, workspaces: batch })
      .catch((e) => notify('warn', 'Could not hand the workspace to the agent server', errorText(e)))
    deps.refreshCells()
    const all = rows()
    const active = all.find((r) => r.openByDefault && r.status === 'ready') ?? all.find((r) => r.status === 'ready')
      ?? all.find((r) => r.openByDefault) ?? all[0]
    if (active) ws.setActiveFile(active.fileId)
    deps.bumpLoad()
    if (requests.length && !all.length) {
      notify('error', 'Workspace had no loadable sessions', path)
      return false
    }
    if (active && active.openByDefault && !deps.isHeadless()) await deps.showRow(active)
    preferences.recordRecentBatch(path, baseName(path))
    markSaved()
    if (!deps.isHeadless()) {
      const auto = all.filter((r) => r.autoRun && r.status === 'ready')
      if (auto.length) setTimeout(() => runRows(auto), 0)
    }
    if (attention) {
      notify('warn', 'Batch needs attention', 'Workspace Manager is open — fix highlighted rows, Apply, then Save Batch (or Save As).')
      deps.showHome()
    }
    return true
  }

  function runOf(r) {
    return state.runs.find((x) => x.fileId === r.fileId)
  }

  // Runs one row into its run state; every row ends completed or failed.
  async function runOne(r) {
    const st = runOf(r)
    if (!st || !ws.find(r.fileId) || !r.enabled) return
    const fail = (error) => Object.assign(st, { state: 'failed', error, finishedAt: Date.now(), phase: null })
    if (r.status !== 'ready') return fail(NOT_READY)
    Object.assign(st, { state: 'running', startedAt: Date.now() })
    try {
      if (r.sourceType === 'command') {
        const command = String(r.sourcePath ?? '').trim()
        if (!command) throw new Error(NO_COMMAND)
        if (!consent.consume(command)) throw new Error(NO_CONSENT)
        await ws.replaceWorkspaceCommand(r.fileId, command, prefs.runTimeoutMs, commandRunId())
        deps.refreshCells()
      }
      const stats = await ra.run(r.sessionId, 'root', {
        ...ra.runSettings(prefs),
        reportAutosaveBaseDir: trimOrNull(prefs.reportDirectory),
        spillDir: trimOrNull(prefs.spillDirectory),
      })
      for (const w of stats?.warnings ?? []) notify('warn', `Run warning — ${displayPath(r)}`, String(w))
      if (!stats?.cancelled) await reportPass(r, st)
      Object.assign(st, { state: 'completed', stats, finishedAt: Date.now(), phase: null })
      deps.bumpRun()
    } catch (e) {
      fail(errorText(e))
    }
  }

  // The reports' chart pass of a row after its run; a failure of the pass
  // itself is ignored, its report failures are counted on the row.
  async function reportPass(r, st) {
    try {
      const nodes = await ra.getTree(r.sessionId)
      Object.assign(st, { phase: 'reports', reportProgress: { done: 0, total: 0, currentName: '' } })
      const pass = await runChartPass({
        sessionId: r.sessionId, reportDir: trimOrNull(prefs.reportDirectory), nodes, commands: reportCommands, prefs,
        progress: (done, total, currentName) => (st.reportProgress = { done, total, currentName }),
      })
      st.chartPassReportsFailed = pass.failed
      st.chartPassAutosaveWarnings = pass.autosaveWarnings.length
      for (const e of pass.errors) notify('error', `Report generation failed — "${e.reportName}"`, `${displayPath(r)}: ${e.message}`)
      for (const w of pass.autosaveWarnings) notify('warn', `Report auto-save failed — "${w.reportName}"`, `${displayPath(r)}: ${w.message}`)
    } catch {}
  }

  function resetRuns(list) {
    state.runs = list.map((r) => ({
      fileId: r.fileId, filePath: displayPath(r), state: 'pending', stats: null, error: '', startedAt: null, finishedAt: null,
      phase: null, reportProgress: { done: 0, total: 0, currentName: '' }, chartPassReportsFailed: 0, chartPassAutosaveWarnings: 0,
    }))
  }

  async function runEach(list) {
    if (prefs.parallelEnabled) await Promise.all(list.map(runOne))
    else for (const r of list) await runOne(r)
  }

  // Runs the given rows with the Run All dialog open.
  async function runRows(list) {
    if (!list.length || state.running) return
    resetRuns(list)
    state.now = Date.now()
    ticker = setInterval(() => (state.now = Date.now()), 1000)
    state.dialogOpen = true
    state.running = true
    state.status = `Running ${list.length} session(s)...`
    try {
      await runEach(list)
      const failed = state.runs.filter((x) => x.state === 'failed').length
      state.status = `Run complete (${list.length} session(s), ${failed} failed).`
      const s = runSummary(state.runs)
      const warned = failed > 0 || state.runs.some((x) => (x.stats?.reportsFailed ?? 0) > 0 || x.chartPassReportsFailed > 0 || x.chartPassAutosaveWarnings > 0)
      notify(warned ? 'warn' : 'info', 'Run all sessions completed', s)
    } finally {
      clearInterval(ticker)
      ticker = null
      state.running = false
    }
  }

  // Run All: the enabled, ready rows, after consent for their commands.
  async function runAll() {
    const enabled = rows().filter((r) => r.enabled)
    const skipped = enabled.filter((r) => r.status !== 'ready').length
    if (skipped) notify('warn', 'Some workspaces skipped', `${skipped} row(s) have unresolved log or session issues — fix them in Workspace Manager.`)
    const ready = enabled.filter((r) => r.status === 'ready')
    if (!ready.length || state.running) return
    for (const r of ready) {
      const command = String(r.sourcePath ?? '').trim()
      if (r.sourceType !== 'command' || !command || consent.has(command)) continue
      const decision = await deps.askConsent(`Command workspace: ${r.metadata?.filePath || r.fileId}`, [command])
      if (decision === 'cancel') {
        notify('info', 'Run cancelled', `User declined consent for: ${command}`)
        return
      }
      if (decision !== 'allowOnce' && decision !== 'trust') {
        notify('warn', 'Run cancelled', `Unknown consent decision: ${JSON.stringify(decision)}`)
        return
      }
      await grant(command, decision)
    }
    await runRows(ready)
  }

  // The headless batch run: answers whether every enabled row succeeded.
  // A row that cannot run is a failure named in its own line.
  async function headlessRun() {
    const logError = (message) => invoke('headless_log_error', { message }).catch(() => {})
    const enabled = rows().filter((r) => r.enabled)
    if (!enabled.some((r) => r.status === 'ready')) {
      await logError('No enabled, ready workspaces to run (resolve missing logs/sessions first).')
      return false
    }
    for (const r of enabled) {
      const command = String(r.sourcePath ?? '').trim()
      if (r.sourceType === 'command' && r.status === 'ready' && command && !consent.has(command)) {
        await logError(`Command workspace '${command}' lacks shell-exec consent. In headless mode commands must come from a trusted .tvbatch.`)
        return false
      }
    }
    resetRuns(enabled)
    state.running = true
    state.status = `Running ${enabled.length} session(s) (headless)...`
    try {
      await runEach(enabled)
      // A headless run has no one to read a notification: a row whose
      // reports failed has failed.
      const why = (x) => x.error || (failedReports(x) ? `${failedReports(x)} report(s) failed` : 'unknown error')
      const failed = state.runs.filter((x) => x.state !== 'completed' || failedReports(x) > 0)
      for (const x of failed) await logError(`Workspace failed (${x.filePath}): ${why(x)}`)
      state.status = failed.length ? `Headless run finished: ${failed.length} failure(s).` : 'Headless run finished successfully.'
      return failed.length === 0
    } finally {
      state.running = false
    }
  }

  function stop() {
    if (ticker) clearInterval(ticker)
    ticker = null
  }

  return { state, grant, load, save, saveAs, openWithDialog, setPath, runAll, runRows, runOne, headlessRun, unsaved, markSaved, stop }
}
