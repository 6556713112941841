// The workspace rows: one log (or command) with its analysis session each,
// in display order, which is also the tab order.
import { reactive } from 'vue'
import * as fc from '../services/fileCommands.js'
import * as ra from '../services/raCommands.js'
import { errorText } from '../lib/format.js'

// Buckets of the line-length overview the minimap draws.
export const OVERVIEW_BUCKETS = 4096

function newWorkspaceId() {
  if (globalThis.crypto?.randomUUID) return globalThis.crypto.randomUUID()
  const r = Array.from({ length: 8 }, () => Math.floor(Math.random() * 36).toString(36)).join('')
  return `ws_${Date.now().toString(36)}_${r}`
}

// The overview of line lengths: at most OVERVIEW_BUCKETS maxima, each over
// `perBucket` consecutive lines.
export async function lineOverview(fileId, lineCount) {
  const got = await fc.getLineLengths(fileId, OVERVIEW_BUCKETS)
  if (got && !Array.isArray(got) && Array.isArray(got.maxima)) return { perBucket: got.linesPerBucket, maxima: got.maxima }
  const list = Array.isArray(got) ? got : []
  const per = Math.max(1, Math.ceil(list.length / OVERVIEW_BUCKETS))
  if (per === 1) return { perBucket: 1, maxima: list }
  const maxima = []
  for (let i = 0; i < list.length; i += per) {
    let m = 0
    for (let k = i; k < Math.min(list.length, i + per); k++) if (list[k] > m) m = list[k]
    maxima.push(m)
  }
  return { perBucket: per, maxima, lineCount }
}

// The fields of a row that name its back-end file and session and its
// flags: what a reload of the page needs to show the row again.
const KEPT = ['workspaceId', 'fileId', 'sourceType', 'sourcePath', 'generatedPath', 'sessionId', 'sessionPath', 'dirty',
  'enabled', 'openByDefault', 'autoRun', 'includeInBatch', 'status', 'commandRan']

// The rows in the form kept across reloads (see `restore`).
export function workspaceSnapshot(state) {
  return {
    activeFileId: state.activeFileId,
    rows: state.rows.map((r) => Object.fromEntries(KEPT.map((k) => [k, r[k] ?? null]))),
  }
}

export function createWorkspaceStore() {
  const s = reactive({
    rows: [],
    activeFileId: null,
    isLoading: false,
    error: '',
  })

  const find = (fileId) => s.rows.find((r) => r.fileId === fileId)

  async function fileRow(path) {
    const meta = await fc.openFile(path)
    const lineLengths = await lineOverview(meta.fileId, meta.lineCount)
    const sessionId = await ra.createSession(meta.fileId)
    return {
      workspaceId: newWorkspaceId(),
      fileId: meta.fileId,
      sourceType: 'file',
      sourcePath: path,
      generatedPath: null,
      metadata: meta,
      lineLengths,
      sessionId,
      sessionPath: null,
      dirty: false,
      enabled: true,
      openByDefault: true,
      autoRun: false,
      includeInBatch: true,
      status: 'ready',
    }
  }

  async function memoryRow(label, content, sourceType, sourcePath, status = 'ready') {
    const meta = await fc.openMemoryBuffer(label, content)
    const lineLengths = await lineOverview(meta.fileId, meta.lineCount)
    const sessionId = await ra.createSession(meta.fileId)
    return {
      workspaceId: newWorkspaceId(), fileId: meta.fileId, sourceType, sourcePath, generatedPath: null,
      metadata: meta, lineLengths, sessionId, sessionPath: null, dirty: false, enabled: true,
      openByDefault: true, autoRun: false, includeInBatch: true, status, commandRan: false,
    }
  }

  async function removeRow(row) {
    try {
      await ra.removeSession(row.sessionId)
    } catch {
      // the file is closed all the same
    }
    try {
      await fc.closeFile(row.fileId)
    } catch {
      // already gone
    }
  }

  const store = {
    state: s,
    get activeRow() {
      return find(s.activeFileId) ?? null
    },
    get currentFile() {
      return store.activeRow?.metadata ?? null
    },
    get lineLengths() {
      return store.activeRow?.lineLengths ?? null
    },
    get currentSessionId() {
      return store.activeRow?.sessionId ?? null
    },
    find,
    async openFiles(paths, replace) {
      s.isLoading = true
      s.error = ''
      try {
        const list = [...new Set(paths.map((p) => String(p ?? '').trim()).filter(Boolean))]
        if (!list.length) return
        if (replace) await store.clearWorkspace()
        const rows = []
        try {
          for (const p of list) rows.push(await fileRow(p))
        } catch (e) {
          s.error = errorText(e)
          if (replace) s.activeFileId = null
          return
        }
        s.rows.push(...rows)
        if (!s.activeFileId) s.activeFileId = rows[0].fileId
      } finally {
        s.isLoading = false
      }
    },
    loadFile: (path) => store.openFiles([path], true),
    addFiles: (paths) => store.openFiles(paths, false),
    async addWorkspaceRow(path) {
      const row = await fileRow(path)
      s.rows.push(row)
      s.activeFileId = row.fileId
      return row.fileId
    },
    async addWorkspaceCommand(command) {
      const row = await memoryRow(`[command] ${command}`,
        `[command workspace]\n${command}\n\n(command not executed yet)\n`, 'command', command)
      s.rows.push(row)
      s.activeFileId = row.fileId
      return row.fileId
    },
    // Runs a command row's command and makes its output the row's text.
    async replaceWorkspaceCommand(fileId, command, timeoutMs, runId) {
      const row = find(fileId)
      if (!row) return null
      const output = await fc.runCommandCapture(command, timeoutMs, runId)
      const meta = await fc.updateMemoryBuffer(row.fileId, `[command] ${command}`, String(output ?? ''))
      const lineLengths = await lineOverview(row.fileId, meta.lineCount)
      await ra.resetForFile(row.sessionId, row.fileId)
      Object.assign(row, { sourceType: 'command', sourcePath: command, metadata: meta, lineLengths, generatedPath: null, status: 'ready', commandRan: true })
      return row.fileId
    },
    async addWorkspacePlaceholderFile(path, reason) {
      const p = String(path ?? '').trim() || '(unknown path)'
      const content = `[Log file could not be opened]\n\nPath: ${p}\n\nReason: ${reason}\n\nOpen Workspace Manager: set the correct log path, then Apply to attach the log and session.\n`
      const row = await memoryRow(p, content, 'file', p, 'missingFile')
      s.rows.push(row)
      return row.fileId
    },
    async addWorkspacePlaceholderCommand(command, reason) {
      const c = String(command ?? '').trim() || '(empty command)'
      const content = `[Command workspace could not be prepared]\n\nCommand: ${c}\n\nReason: ${reason}\n\nEdit the command in Workspace Manager and Apply when fixed.\n`
      const row = await memoryRow(`[command] ${c}`, content, 'command', c, 'missingFile')
      s.rows.push(row)
      return row.fileId
    },
    async replaceWorkspaceLogFile(fileId, path) {
      const row = find(fileId)
      if (!row) return null
      const meta = await fc.openFile(path)
      try {
        const lineLengths = await lineOverview(meta.fileId, meta.lineCount)
        await ra.resetForFile(row.sessionId, meta.fileId)
        await fc.closeFile(row.fileId)
        if (row.generatedPath) await fc.removeGeneratedFile(row.generatedPath).catch(() => {})
        const wasActive = s.activeFileId === row.fileId
        Object.assign(row, { fileId: meta.fileId, sourceType: 'file', sourcePath: path, generatedPath: null, metadata: meta, lineLengths, status: 'ready' })
        if (wasActive) s.activeFileId = meta.fileId
        return meta.fileId
      } catch (e) {
        await fc.closeFile(meta.fileId).catch(() => {})
        throw e
      }
    },
    async duplicateWorkspace(fileId) {
      const row = find(fileId)
      if (!row) return null
      const meta = row.sourceType === 'command'
        ? await fc.openMemoryBuffer(`[command] ${row.sourcePath}`, `[command workspace]\n${row.sourcePath}\n\n(command not executed yet)\n`)
        : await fc.openFile(row.sourcePath)
      try {
        const lineLengths = await lineOverview(meta.fileId, meta.lineCount)
        const sessionId = await ra.cloneSession(row.sessionId)
        await ra.resetForFile(sessionId, meta.fileId)
        // The copy is a new document: the filter file stays the original's.
        const copy = { ...row, workspaceId: newWorkspaceId(), fileId: meta.fileId, metadata: meta, lineLengths, sessionId, sessionPath: null, openByDefault: true, commandRan: false }
        s.rows.push(copy)
        s.activeFileId = copy.fileId
        return copy.fileId
      } catch (e) {
        await fc.closeFile(meta.fileId).catch(() => {})
        throw e
      }
    },
    setActiveFile(fileId) {
      if (find(fileId)) s.activeFileId = fileId
    },
    setField(fileId, key, value) {
      const row = find(fileId)
      if (row) row[key] = value
    },
    updateEntrySessionPath: (fileId, p) => store.setField(fileId, 'sessionPath', p),
    setDirtyState: (fileId, v) => store.setField(fileId, 'dirty', !!v),
    setEntryEnabled: (fileId, v) => store.setField(fileId, 'enabled', !!v),
    setEntryOpenByDefault: (fileId, v) => store.setField(fileId, 'openByDefault', !!v),
    setEntryAutoRun: (fileId, v) => store.setField(fileId, 'autoRun', !!v),
    setEntryIncludeInBatch: (fileId, v) => store.setField(fileId, 'includeInBatch', !!v),
    setEntryStatus: (fileId, v) => store.setField(fileId, 'status', v),
    moveWorkspace(workspaceId, dir) {
      const i = s.rows.findIndex((r) => r.workspaceId === workspaceId)
      const j = dir === 'up' ? i - 1 : i + 1
      if (i < 0 || j < 0 || j >= s.rows.length) return
      const [a] = s.rows.splice(i, 1)
      s.rows.splice(j, 0, a)
    },
    async closeFileById(fileId) {
      const i = s.rows.findIndex((r) => r.fileId === fileId)
      if (i < 0) return
      const [row] = s.rows.splice(i, 1)
      if (s.activeFileId === fileId) s.activeFileId = s.rows[0]?.fileId ?? null
      await removeRow(row)
    },
    closeCurrentFile: () => (s.activeFileId ? store.closeFileById(s.activeFileId) : undefined),
    snapshot: () => workspaceSnapshot(s),
    // Shows again the rows of a snapshot whose file and session the back
    // end still holds (a reload of the page keeps the back end's state);
    // the others are left out. Answers the number of rows shown.
    async restore(snap) {
      const kept = Array.isArray(snap?.rows) ? snap.rows : []
      const rows = []
      for (const k of kept) {
        if (!k || typeof k.fileId !== 'string' || typeof k.sessionId !== 'string') continue
        try {
          const metadata = await fc.getFileMetadata(k.fileId)
          const dirty = !!(await ra.isDirty(k.sessionId))
          const lineLengths = await lineOverview(k.fileId, metadata.lineCount)
          rows.push({ ...k, workspaceId: k.workspaceId || newWorkspaceId(), metadata, lineLengths, dirty: dirty || !!k.dirty })
        } catch {
          // gone from the back end: not shown
        }
      }
      if (!rows.length) return 0
      s.rows.push(...rows)
      s.activeFileId = rows.some((r) => r.fileId === snap.activeFileId) ? snap.activeFileId : rows[0].fileId
      return rows.length
    },
    async clearWorkspace() {
      const old = s.rows.splice(0)
      s.activeFileId = null
      for (const r of old) await removeRow(r)
    },
  }
  return store
}
