// The host side of the table viewer for the selected table node: its
// displayed columns, the window of built rows (or every sub-row), the view
// state that the back end sorts and filters by, column widths with their
// delayed store, the column-filter dialog and the find in the table.
import { reactive, markRaw } from 'vue'
import * as ra from './raCommands.js'
import { normaliseViewState } from '../lib/tableDefinition.js'
import { displayedColumns, tableRow, subRows, nextWindow, sortAfterClick, applyColumnFilter, clearColumnFilter, filteredColumns, parseRange } from '../lib/tableWindow.js'

const emptyView = () => ({ sortColumn: null, sortDescending: false, columnFilters: {}, columnPatternFilters: {} })

// `sessionId()` and `node()` name what is shown; `reloadTree()` reads the
// tree again and answers the node afresh; `report` gives notifications.
export function createTableViewer({ sessionId, node, reloadTree, report, measureText = null }) {
  const state = reactive({
    nodeId: null, columns: [], subRange: null, total: 0, start: 0, rows: [], loading: false,
    viewState: emptyView(), widths: [], stretch: false, sizing: false,
    find: { text: '', matches: [], current: -1 },
    filter: { open: false, column: '', values: [], high: false, selected: [], pattern: '' },
  })
  const widthCache = new Map()
  let seq = 0
  let widthTimer = null
  let findTimer = null

  const config = () => node()?.tableConfig ?? null
  const sid = () => sessionId()

  async function expandColumns(n) {
    const cfg = n?.tableConfig
    const found = new Map()
    for (const c of cfg?.columns ?? []) {
      const r = parseRange(c.captureRef)
      if (!r || cfg.subRowMode) continue
      try {
        const p = r.parts[0].prefix
        found.set(c, await ra.findRangeColumnMaxN(sid(), n.id, p, r.parts.map((x) => x.suffix), r.maxN))
      } catch {
        found.set(c, 0)
      }
    }
    return displayedColumns(cfg, (c) => found.get(c) ?? 0)
  }

  function sizeColumns(n) {
    const key = `${n.id}\0${JSON.stringify(state.columns.map((c) => [c.header, c.captureRef]))}`
    const cached = widthCache.get(key)
    if (cached?.length === state.columns.length) {
      state.widths = cached
      state.stretch = false
      return
    }
    const stored = n.tableConfig?.viewState?.columnWidths
    if (stored?.length === state.columns.length) {
      state.widths = [...stored]
      widthCache.set(key, state.widths)
      state.stretch = false
      return
    }
    const m = measureText ?? ((t) => Math.max(1, t.length) * 8)
    const maxText = n.captureMaxText ?? {}
    state.widths = state.columns.map((c) => {
      let w = m(c.header, 'header') + 26 + 44
      const ref = String(c.captureRef).replace(/^\$/, '')
      const longest = maxText[ref] ?? maxText[ref.split('.')[0]]
      if (typeof longest === 'string') w = Math.max(w, m(longest, 'cell') + 26)
      return Math.ceil(w)
    })
    state.stretch = true
  }

  // Shows the node's table afresh: columns, widths and the first rows.
  async function load(n = node()) {
    const mine = ++seq
    state.nodeId = n?.id ?? null
    state.rows = []
    state.start = 0
    state.total = 0
    state.viewState = { ...emptyView(), ...normaliseViewState(n?.tableConfig?.viewState) }
    if (!n?.tableConfig?.columns?.length) {
      state.columns = []
      return
    }
    const { columns, subRange } = await expandColumns(n)
    if (mine !== seq) return
    state.columns = columns
    state.subRange = subRange
    sizeColumns(n)
    if (subRange) return loadSubRows(n, mine)
    try {
      const total = await ra.getResultCount(sid(), n.id)
      if (mine !== seq) return
      state.total = total ?? 0
    } catch (e) {
      report.warning('Could not load results', String(e?.message ?? e))
      return
    }
    await requestRows(0, 120, true)
  }

  async function loadSubRows(n, mine) {
    state.loading = true
    try {
      const count = await ra.getResultCount(sid(), n.id)
      const out = []
      for (let off = 0; off < count; off += 500) {
        const page = await ra.getResults(sid(), n.id, off, 500)
        if (mine !== seq) return
        page.forEach((r, i) => out.push(...subRows(r, state.columns, state.subRange, off + i)))
      }
      state.rows = markRaw(out)
      state.start = 0
      state.total = out.length
    } catch (e) {
      if (mine === seq) report.error('Failed to load result range', e)
    } finally {
      if (mine === seq) state.loading = false
    }
  }

  async function requestRows(first, end, force = false) {
    const n = node()
    if (!n || state.subRange || !state.columns.length) return
    const stop = state.start + state.rows.length
    const next = force ? { start: Math.max(0, first), end: Math.min(state.total, end + 360) } : nextWindow(first, end, state.total, state.start, stop)
    if (!next || next.end <= next.start) return
    const mine = ++seq
    state.loading = true
    try {
      const got = await ra.getResults(sid(), n.id, next.start, next.end - next.start)
      if (mine !== seq) return
      const cols = state.columns
      state.start = next.start
      state.rows = markRaw((got ?? []).map((r) => tableRow(r, cols)))
    } catch (e) {
      if (mine === seq) report.error('Failed to load result range', e)
    } finally {
      if (mine === seq) state.loading = false
    }
  }

  async function sendViewState(vs) {
    const n = node()
    if (!n) return
    try {
      await ra.updateTableViewState(sid(), n.id, {
        sortColumn: vs.sortColumn ?? null, sortDescending: !!vs.sortDescending,
        columnFilters: vs.columnFilters ?? {}, columnPatternFilters: vs.columnPatternFilters ?? {},
      })
    } catch (e) {
      report.error('Failed to update table layout', e)
      return
    }
    await reloadTree()
    await load(node())
    if (state.find.text.trim()) await runFind()
  }

  const sortClick = (header) => sendViewState(sortAfterClick(state.viewState, header))

  async function filterClick(header) {
    const n = node()
    let snap
    try {
      snap = await ra.getTableColumnDistinctValues(sid(), n.id, header)
    } catch (e) {
      report.error('Failed to load column values', e)
      return
    }
    const values = snap?.values ?? []
    const current = state.viewState.columnFilters?.[header]
    const f = state.filter
    f.column = header
    f.values = values
    f.high = !!snap?.highCardinality
    f.pattern = state.viewState.columnPatternFilters?.[header]?.expression ?? ''
    f.selected = current ? current.filter((v) => values.includes(v)) : [...values]
    f.open = true
  }

  async function applyFilter() {
    const f = state.filter
    const out = applyColumnFilter(state.viewState, f.column, { mode: f.high ? 'pattern' : 'values', pattern: f.pattern, selected: f.selected, all: f.values })
    if (out.error) {
      report.warning('Column filter', out.error)
      return
    }
    f.open = false
    await sendViewState(out.viewState)
  }

  async function clearFilter() {
    state.filter.open = false
    await sendViewState(clearColumnFilter(state.viewState, state.filter.column))
  }

  async function resetView() {
    state.find.text = ''
    state.find.matches = []
    state.find.current = -1
    await sendViewState(emptyView())
  }

  function widthsChanged(widths) {
    const n = node()
    if (!n) return
    state.widths = [...widths]
    state.stretch = false
    widthCache.set(`${n.id}\0${JSON.stringify(state.columns.map((c) => [c.header, c.captureRef]))}`, state.widths)
    if (widthTimer) clearTimeout(widthTimer)
    widthTimer = setTimeout(() => {
      ra.setTableColumnWidths(sid(), n.id, state.widths).catch(() => {})
    }, 600)
  }

  // Drops a node's cached widths (after a run changed its longest values).
  function forgetWidths(nodeId) {
    for (const k of [...widthCache.keys()]) if (k.startsWith(`${nodeId}\0`)) widthCache.delete(k)
  }

  async function runFind() {
    const q = state.find.text
    const f = state.find
    if (!q.trim()) {
      f.matches = []
      f.current = -1
      return
    }
    try {
      if (state.subRange) {
        const needle = q.toLowerCase()
        f.matches = state.rows.flatMap((r, i) => (Object.values(r.values).some((v) => String(v).toLowerCase().includes(needle)) ? [i] : []))
      } else {
        f.matches = (await ra.tableViewTextSearch(sid(), node().id, q, true)) ?? []
      }
      f.current = f.matches.length ? 0 : -1
    } catch (e) {
      report.error('Table search failed', e)
    }
  }
  function findChanged(text) {
    state.find.text = text
    if (findTimer) clearTimeout(findTimer)
    findTimer = setTimeout(runFind, 280)
  }
  function step(by) {
    const f = state.find
    if (!f.matches.length) return
    f.current = (f.current + by + f.matches.length) % f.matches.length
  }

  function stop() {
    if (findTimer) clearTimeout(findTimer)
    findTimer = null
  }

  return {
    state, load, requestRows, sortClick, filterClick, applyFilter, clearFilter, resetView, widthsChanged, forgetWidths, findChanged, runFind, step, stop,
    filtered: () => filteredColumns(state.viewState),
    currentMatchRow: () => (state.find.current >= 0 ? state.find.matches[state.find.current] : null),
    tableName: () => config()?.tableName || 'Table Results',

  }
}
