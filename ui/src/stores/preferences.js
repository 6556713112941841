// The one holder of the interface's settings: loads the stored `data`
// document once, clamps what components set, and saves the whole record
// 150 ms after the last change.
import { reactive, readonly } from 'vue'
import { defaults, rules, takeStored, VIEW_FONTS, withRecent, recentIdentity } from './preferencesRules.js'

export function createPreferencesStore({ invoke, notifyingInvoke, now = () => Date.now(), delayMs = 150, doc = globalThis.document, win = globalThis.window }) {
  const d = reactive(defaults())
  const mcp = reactive({ token: null, regenerate: false, allowNonLocal: false })
  const meta = reactive({ prefsPath: '' })
  let timer = null

  function record() {
    const data = {}
    for (const k of Object.keys(defaults())) data[k] = k === 'recentItems' ? d.recentItems.map((x) => ({ ...x })) : d[k]
    return {
      schema_version: 1,
      data,
      mcp: { token: mcp.token, regenerate_token_each_start: mcp.regenerate, allow_non_local_ollama: mcp.allowNonLocal },
    }
  }

  function scheduleSave() {
    if (timer) clearTimeout(timer)
    timer = setTimeout(() => {
      timer = null
      notifyingInvoke('prefs_save', { prefs: record() }, { errorTitle: 'Could not save preferences', errorSeverity: 'warn' })
    }, delayMs)
  }

  async function savePreferencesNow() {
    if (timer) clearTimeout(timer)
    timer = null
    try {
      await invoke('prefs_save', { prefs: record() })
    } catch {
      // ignored: the quit flow goes on
    }
  }

  function applyColorScheme() {
    const root = doc?.documentElement
    if (!root) return
    root.dataset.colorScheme = d.colorScheme
    root.classList.toggle('dark-mode', d.colorScheme === 'dark')
  }

  const set = (key, value) => {
    d[key] = value
    scheduleSave()
  }

  const store = {
    prefs: readonly(d),
    mcp: readonly(mcp),
    meta: readonly(meta),
    record,
    setBufferSize(v) {
      d.bufferSize = rules.bufferSize(Number(v))
      d.threshold = rules.threshold(d.threshold, d)
      scheduleSave()
    },
    setThreshold: (v) => set('threshold', rules.threshold(Number(v), d)),
    setRunTimeoutMs: (v) => set('runTimeoutMs', rules.runTimeoutMs(Number(v))),
    setParallelEnabled: (v) => set('parallelEnabled', !!v),
    setMaxParallelWorkers: (v) => set('maxParallelWorkers', rules.maxParallelWorkers(Number(v))),
    setMaxResultsPerNode: (v) => set('maxResultsPerNode', rules.maxResultsPerNode(Number(v))),
    setSpillEnabled: (v) => set('spillEnabled', !!v),
    setSpillThreshold(v) {
      const n = Number(v)
      set('spillThreshold', !n || !Number.isFinite(n) ? 10000 : Math.max(100, Math.round(n)))
    },
    setSpillDirectory: (v) => set('spillDirectory', String(v ?? '')),
    setReportDirectory: (v) => set('reportDirectory', String(v ?? '')),
    setColorScheme(v) {
      if (v !== 'dark' && v !== 'light') return
      d.colorScheme = v
      applyColorScheme()
      scheduleSave()
      win?.dispatchEvent?.(new CustomEvent('tv-theme-change'))
    },
    setViewFontFamily(v) {
      if (VIEW_FONTS.includes(v)) set('viewFontFamily', v)
    },
    setViewFontSize: (v) => set('viewFontSize', rules.viewFontSize(Number(v))),
    setPdfBodyFontSize: (v) => set('pdfBodyFontSize', Math.min(24, Math.max(6, Math.round(Number(v))))),
    setPdfTableFontSize: (v) => set('pdfTableFontSize', Math.min(18, Math.max(6, Math.round(Number(v))))),
    setPdfLogFontSize: (v) => set('pdfLogFontSize', Math.min(16, Math.max(6, Math.round(Number(v))))),
    setPdfPageSize: (v) => set('pdfPageSize', v),
    setPdfMarginTopMm: (v) => set('pdfMarginTopMm', rules.pdfMargin(Number(v))),
    setPdfMarginRightMm: (v) => set('pdfMarginRightMm', rules.pdfMargin(Number(v))),
    setPdfMarginBottomMm: (v) => set('pdfMarginBottomMm', rules.pdfMargin(Number(v))),
    setPdfMarginLeftMm: (v) => set('pdfMarginLeftMm', rules.pdfMargin(Number(v))),
    setPdfLineSpacing: (v) => set('pdfLineSpacing', Math.min(3, Math.max(0.8, Number(v)))),
    setPdfShowPageNumbers: (v) => set('pdfShowPageNumbers', v),
    setPdfHeaderText: (v) => set('pdfHeaderText', v),
    setReportDefaultFont: (v) => set('reportDefaultFont', v),
    setReportFontPath: (v) => set('reportFontPath', String(v ?? '').trim()),
    setOllamaPromptGuidelines: (v) => set('ollamaPromptGuidelines', v),
    setLlmHistoryEnabled: (v) => set('llmHistoryEnabled', !!v),
    setOllamaMaxIterations(v) {
      const n = Number(v)
      set('ollamaMaxIterations', !n || !Number.isFinite(n) ? 15 : Math.min(100, Math.max(1, Math.round(n))))
    },
    setMcpRegenerateTokenEachStart(v) {
      mcp.regenerate = !!v
      scheduleSave()
    },
    setMcpAllowNonLocalOllama(v) {
      mcp.allowNonLocal = !!v
      scheduleSave()
    },
    recordRecentBatch(path, label) {
      if (!String(path ?? '').trim()) return
      set('recentItems', withRecent(d.recentItems, { kind: 'batch', batchPath: path, label, openedAt: now() }))
    },
    recordRecentLogSession(logPath, sessionPath, label) {
      if (!String(logPath ?? '').trim()) return
      set('recentItems', withRecent(d.recentItems, { kind: 'logSession', logPath, sessionPath: sessionPath || null, label, openedAt: now() }))
    },
    removeRecentItem(item) {
      const id = recentIdentity(item)
      set('recentItems', d.recentItems.filter((x) => recentIdentity(x) !== id))
    },
    clearRecentItems: () => set('recentItems', []),
    applyCliReportDirectoryOverride(path) {
      d.reportDirectory = String(path ?? '').trim()
    },
    applyCliSpillOverride(enabled, directory, threshold) {
      if (enabled !== null && enabled !== undefined) d.spillEnabled = !!enabled
      if (directory !== null && directory !== undefined) d.spillDirectory = String(directory).trim()
      if (typeof threshold === 'number' && threshold > 0) d.spillThreshold = threshold
    },
    getMcpToken: () => mcp.token,
    async regenerateMcpToken() {
      const t = await invoke('mcp_regenerate_token')
      mcp.token = t
      return t
    },
    savePreferencesNow,
    applyColorScheme,
    // Start-up load; every failure leaves the defaults.
    async load() {
      try {
        const rec = await invoke('prefs_load')
        if (rec && typeof rec === 'object' && rec.data && typeof rec.data === 'object' && !Array.isArray(rec.data)) {
          const keys = Object.keys(defaults())
          for (const k of keys) if (k in rec.data) takeStored(d, k, rec.data[k])
        }
        if (rec && rec.mcp && typeof rec.mcp === 'object') {
          mcp.token = typeof rec.mcp.token === 'string' ? rec.mcp.token : null
          mcp.regenerate = !!rec.mcp.regenerate_token_each_start
          mcp.allowNonLocal = !!rec.mcp.allow_non_local_ollama
        }
      } catch {
        // defaults stay
      }
      try {
        meta.prefsPath = String((await invoke('prefs_path')) ?? '')
      } catch {
        // display only
      }
      if (!d.reportDirectory.trim()) {
        try {
          const dir = await invoke('default_report_directory')
          if (typeof dir === 'string' && dir.trim()) {
            d.reportDirectory = dir
            await invoke('prefs_save', { prefs: record() })
          }
        } catch {
          // ignored
        }
      }
      applyColorScheme()
    },
    // Page unload: a scheduled save goes out at once.
    flushOnUnload() {
      if (!timer) return
      clearTimeout(timer)
      timer = null
      invoke('prefs_save', { prefs: record() }).catch(() => {})
    },
  }
  return store
}
