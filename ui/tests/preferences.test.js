// The preferences store: clamps at load and in setters, recent items, the
// debounced save, the colour scheme.
import { describe, test, expect, vi, beforeEach, afterEach } from 'vitest'
import { createPreferencesStore } from '../src/stores/preferences.js'

function storeWith(data, extra = {}) {
  const calls = []
  const invoke = vi.fn(async (name, args) => {
    calls.push([name, args])
    if (name === 'prefs_load') return data === undefined ? null : { schema_version: 1, data, ...extra }
    if (name === 'prefs_path') return '/home/u/.config/prefs.json'
    if (name === 'default_report_directory') return '/home/u/Reports'
    return null
  })
  const notifying = vi.fn(async (name, args) => invoke(name, args))
  const root = { dataset: {}, classList: new Set() }
  root.classList.toggle = (c, on) => (on ? root.classList.add(c) : root.classList.delete(c))
  const events = []
  const store = createPreferencesStore({
    invoke,
    notifyingInvoke: notifying,
    doc: { documentElement: root },
    win: { dispatchEvent: (e) => events.push(e.type) },
    now: () => 42,
  })
  return { store, calls, notifying, root, events }
}

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('values taken at load', () => {
  test.each([
    [{ bufferSize: 600, threshold: 5000 }, { bufferSize: 1000, threshold: 500 }],
    [{ bufferSize: 600000, threshold: 50 }, { bufferSize: 500000, threshold: 100 }],
    [{ runTimeoutMs: 4000000 }, { runTimeoutMs: 3600000 }],
    [{ runTimeoutMs: -5 }, { runTimeoutMs: 0 }],
    [{ runTimeoutMs: 5000 }, { runTimeoutMs: 15000 }],
    [{ runTimeoutMs: '20000' }, { runTimeoutMs: 240000 }],
    [{ spillThreshold: 50 }, { spillThreshold: 100 }],
    [{ spillThreshold: -5 }, { spillThreshold: 10000 }],
    [{ pdfBodyFontSize: 5 }, { pdfBodyFontSize: 11 }],
    [{ pdfBodyFontSize: 30 }, { pdfBodyFontSize: 24 }],
    [{ pdfLineSpacing: 5 }, { pdfLineSpacing: 1.3 }],
    [{ pdfLineSpacing: 2.25 }, { pdfLineSpacing: 2.25 }],
    [{ pdfPageSize: 'A4' }, { pdfPageSize: 'a4' }],
    [{ pdfPageSize: 'legal-landscape' }, { pdfPageSize: 'legal-landscape' }],
    [{ colorScheme: 'purple' }, { colorScheme: 'dark' }],
    [{ viewFontFamily: 'Comic Sans' }, { viewFontFamily: 'JetBrains Mono' }],
    [{ viewFontSize: 40.4 }, { viewFontSize: 32 }],
    [{ maxParallelWorkers: 500 }, { maxParallelWorkers: 128 }],
    [{ maxResultsPerNode: 10 }, { maxResultsPerNode: 1000 }],
    [{ ollamaPromptGuidelines: '' }, { ollamaPromptGuidelines: '' }],
    [{ ollamaMaxIterations: 0 }, { ollamaMaxIterations: 15 }],
    [{ parallelEnabled: 'no' }, { parallelEnabled: true }],
  ])('%o', async (data, want) => {
    const { store } = storeWith(data)
    await store.load()
    for (const [k, v] of Object.entries(want)) expect(store.prefs[k]).toBe(v)
  })

  test('recent items: foreign kinds dropped, fields repaired, 12 kept', async () => {
    const items = [
      { kind: 'other', label: 'x' },
      'text',
      { kind: 'batch', batchPath: '/w.tvworkspace', label: 7, openedAt: 'late' },
      ...Array.from({ length: 14 }, (_, i) => ({ kind: 'logSession', logPath: `/l${i}.log`, label: `l${i}`, sessionPath: 3, openedAt: i })),
    ]
    const { store } = storeWith({ recentItems: items })
    await store.load()
    expect(store.prefs.recentItems).toHaveLength(12)
    expect(store.prefs.recentItems[0]).toEqual({ kind: 'batch', label: '', batchPath: '/w.tvworkspace', sessionPath: null, openedAt: 0 })
    expect(store.prefs.recentItems[1]).toEqual({ kind: 'logSession', label: 'l0', logPath: '/l0.log', sessionPath: null, openedAt: 0 })
  })

  test('a failing load keeps the defaults; an empty report folder is filled and saved at once', async () => {
    const { store, calls } = storeWith(undefined)
    await store.load()
    expect(store.prefs.bufferSize).toBe(3000)
    expect(store.prefs.reportDirectory).toBe('/home/u/Reports')
    expect(store.meta.prefsPath).toBe('/home/u/.config/prefs.json')
    expect(calls.filter(([n]) => n === 'prefs_save')).toHaveLength(1)
  })
})

describe('setters', () => {
  test.each([
    ['setRunTimeoutMs', 5000, 'runTimeoutMs', 15000],
    ['setRunTimeoutMs', 0, 'runTimeoutMs', 0],
    ['setRunTimeoutMs', -1, 'runTimeoutMs', 0],
    ['setMaxResultsPerNode', 10, 'maxResultsPerNode', 1000],
    ['setMaxParallelWorkers', 500, 'maxParallelWorkers', 128],
    ['setSpillThreshold', 0, 'spillThreshold', 10000],
    ['setSpillThreshold', 50, 'spillThreshold', 100],
    ['setPdfLineSpacing', 5, 'pdfLineSpacing', 3],
    ['setPdfLineSpacing', 0.1, 'pdfLineSpacing', 0.8],
    ['setPdfMarginTopMm', 70, 'pdfMarginTopMm', 50],
    ['setViewFontSize', 3, 'viewFontSize', 8],
    ['setOllamaMaxIterations', 0, 'ollamaMaxIterations', 15],
    ['setReportFontPath', '  /f.ttf ', 'reportFontPath', '/f.ttf'],
  ])('%s(%j) stores %s %j', (setter, value, key, want) => {
    const { store } = storeWith({})
    store[setter](value)
    expect(store.prefs[key]).toBe(want)
  })

  test('a smaller buffer clamps the threshold again', () => {
    const { store } = storeWith({})
    store.setBufferSize(4000)
    store.setThreshold(1500)
    expect(store.prefs.threshold).toBe(1500)
    store.setBufferSize(2000)
    expect(store.prefs.threshold).toBe(1000)
  })

  test('a view font outside the nine changes nothing and saves nothing', async () => {
    const { store, notifying } = storeWith({})
    store.setViewFontFamily('Papyrus')
    await vi.advanceTimersByTimeAsync(500)
    expect(store.prefs.viewFontFamily).toBe('JetBrains Mono')
    expect(notifying).not.toHaveBeenCalled()
  })

  test('ten changes within 100 ms make one save of the whole record', async () => {
    const { store, notifying } = storeWith({})
    for (let i = 0; i < 10; i++) {
      store.setViewFontSize(10 + i)
      await vi.advanceTimersByTimeAsync(10)
    }
    expect(notifying).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(150)
    expect(notifying).toHaveBeenCalledTimes(1)
    const [name, args, options] = notifying.mock.calls[0]
    expect(name).toBe('prefs_save')
    expect(options).toEqual({ errorTitle: 'Could not save preferences', errorSeverity: 'warn' })
    expect(args.prefs.schema_version).toBe(1)
    expect(args.prefs.data.viewFontSize).toBe(19)
    expect(Object.keys(args.prefs.data)).toHaveLength(30)
    expect(args.prefs).not.toHaveProperty('workspace')
  })

  test('command-line overrides change memory only', async () => {
    const { store, notifying } = storeWith({})
    store.applyCliReportDirectoryOverride('  /r ')
    store.applyCliSpillOverride(true, ' /s ', 5)
    await vi.advanceTimersByTimeAsync(500)
    expect([store.prefs.reportDirectory, store.prefs.spillEnabled, store.prefs.spillDirectory, store.prefs.spillThreshold]).toEqual(['/r', true, '/s', 5])
    expect(notifying).not.toHaveBeenCalled()
  })

  test('colour scheme: applied to the root element and announced', () => {
    const { store, root, events } = storeWith({})
    store.setColorScheme('light')
    expect(root.dataset.colorScheme).toBe('light')
    expect(root.classList.has('dark-mode')).toBe(false)
    store.setColorScheme('dark')
    expect(root.classList.has('dark-mode')).toBe(true)
    expect(events).toEqual(['tv-theme-change', 'tv-theme-change'])
  })
})

describe('recent items', () => {
  test('the same log twice leaves the newer first; a thirteenth item drops the oldest; blank paths are not recorded', () => {
    const { store } = storeWith({})
    store.recordRecentLogSession('/a.log', '/one.tvfilter', 'one')
    store.recordRecentLogSession('/b.log', '', 'b')
    store.recordRecentLogSession('/a.log', '/two.tvfilter', 'two')
    expect(store.prefs.recentItems.map((i) => [i.logPath, i.sessionPath])).toEqual([['/a.log', '/two.tvfilter'], ['/b.log', null]])
    store.recordRecentBatch('   ', 'blank')
    expect(store.prefs.recentItems).toHaveLength(2)
    for (let i = 0; i < 12; i++) store.recordRecentBatch(`/w${i}.tvworkspace`, `w${i}`)
    expect(store.prefs.recentItems).toHaveLength(12)
    expect(store.prefs.recentItems.some((i) => i.logPath)).toBe(false)
  })
})
