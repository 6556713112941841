// The host side of the table viewer for the selected table node: its
// displayed columns, the window of built rows (or every sub-row), the view
// state that the back end sorts and filters by, column widths with their
// delayed store, the column-filter dialog and the find in the table.
// Rows are asked for as the viewer shows them: the rows in view alone
// first, then a margin around them; rows already loaded are never asked
// for again.
import { reactive, markRaw } from 'vue'
import * as ra from './raCommands.js'
import { normaliseViewState } from '../lib/tableDefinition.js'
import { displayedColumns, tableRow, subRows, missingRows, marginPieces, mergeRows, sortAfterClick, applyColumnFilter, clearColumnFilter, filteredColumns, parseRange } from '../lib/tableWindow.js'

const emptyView = () => ({ sortColumn: null, sortDescending: false, columnFilters: {}, columnPatternFilters: {} })
// What a view state's filters keep: a change of it changes the row count.
const filtersOf = (vs) => JSON.stringify([vs?.columnFilters ?? {}, vs?.columnPatternFilters ?? {}])
// The rows asked for before the viewer said how many it shows.
const FIRST_PAGE = 60

// `sessionId()` and `node()` name what is shown; `reloadTree()` reads the
// tree again and answers the node afresh; `report` gives notifications.
export function createTableViewer({ sessionId, node, reloadTree, report, measureText = null }) {
  const state = reactive({
    nodeId: null, columns: [], subRange: null, total: 0, start: 0, rows: [], loading: false,
    viewState: emptyView(), widths: [], stretch: false, sizing: false,
    // Raised when the viewer is to show the first row again (a new node,
    // sort or filter).
    topKey: 0,
    // `searching` is set from the key that changed the text until the
    // answer for the latest text is in.
    find: { text: '', matches: [], current: -1, searching: false },
    filter: { open: false, column: '', values: [], high: false, selected: [], pattern: '' },
  })
  const widthCache = new Map()
  let seq = 0
  let widthTimer = null
  let findTimer = null
  let findSeq = 0
  // The rows' generation: a new node, sort or filter begins a new one, and
  // answers of an older one are dropped.
  let gen = 0
  // The rows in view on their way ({ gen, start, end, seq }), the margin
  // fetch on its way, and the range the viewer last showed.
  let asked = null
  let askSeq = 0
  let filling = false
  let shown = { first: 0, end: 0 }
  // The view state the back end holds, the one to send next, and the
  // sending under way: clicks while a state is being sent are folded into
  // one later send of the last of them.
  let stored = emptyView()
  let wanted = null
  let sending = null
  // The filters the row count was read for.
  let counted = null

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

  // The rows the viewer holds in view (its last range, or a first page).
  const span = () => (shown.end > shown.first ? shown.end - shown.first : FIRST_PAGE)

  // A new generation of rows: none loaded, none on their way, the viewer
  // back at the first row.
  function freshRows() {
    gen++
    asked = null
    shown = { first: 0, end: span() }
    state.rows = markRaw([])
    state.start = 0
    state.topKey++
  }

  // Shows the node's table afresh: columns, widths and the first rows.
  async function load(n = node()) {
    const mine = ++seq
    state.nodeId = n?.id ?? null
    freshRows()
    state.total = 0
    state.viewState = { ...emptyView(), ...normaliseViewState(n?.tableConfig?.viewState) }
    stored = state.viewState
    if (!n?.tableConfig?.columns?.length) {
      state.columns = []
      return
    }
    // Without range columns the columns are known at once, and the count is
    // asked for without a wait before it.
    const ranged = n.tableConfig.columns.some((c) => parseRange(c.captureRef))
    const { columns, subRange } = ranged ? await expandColumns(n) : displayedColumns(n.tableConfig)
    if (mine !== seq) return
    state.columns = columns
    state.subRange = subRange
    sizeColumns(n)
    if (subRange) return loadSubRows(n, mine)
    counted = null
    await firstRows(n, mine, filtersOf(state.viewState))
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

  // Takes rows fetched for positions from `at` into the loaded window.
  function take(at, got) {
    const cols = state.columns
    const w = mergeRows(state.start, state.rows, at, (got ?? []).map((r) => tableRow(r, cols)), shown.first, shown.end)
    state.start = w.start
    state.rows = markRaw(w.rows)
  }

  // The viewer shows [first, end): the rows of it not yet loaded (nor on
  // their way) are fetched, then the margin around them. `force` fetches
  // the whole range again.
  async function requestRows(first, end, force = false) {
    const n = node()
    if (end > first) shown = { first, end }
    if (!n || state.subRange || !state.columns.length) return
    const f = Math.max(0, Math.min(first, state.total))
    const e = Math.max(f, Math.min(end, state.total))
    if (e <= f) return
    const stop = state.start + state.rows.length
    const missing = force ? { start: f, end: e } : missingRows(f, e, state.start, stop)
    if (!missing) return fillMargins(n)
    if (!force && asked && asked.gen === gen && f >= asked.start && e <= asked.end) return
    const mine = ++askSeq
    const g = gen
    asked = { gen: g, start: f, end: e }
    state.loading = true
    try {
      const got = await ra.getResults(sid(), n.id, missing.start, missing.end - missing.start)
      if (g !== gen || mine !== askSeq) return
      if (force) state.rows = markRaw([])
      take(missing.start, got)
      asked = null
    } catch (e) {
      if (mine !== askSeq) return
      asked = null
      report.error('Failed to load result range', e)
      return
    } finally {
      if (mine === askSeq) state.loading = false
    }
    await fillMargins(n)
  }

  // Fetches the margin pieces around the rows in view, one at a time; a
  // piece that no longer touches the loaded window (the view jumped away)
  // is dropped.
  async function fillMargins(n) {
    if (filling) return
    filling = true
    const g = gen
    try {
      for (;;) {
        const [piece] = marginPieces(shown.first, shown.end, state.total, state.start, state.start + state.rows.length)
        if (!piece || g !== gen || (asked && asked.gen === gen)) return
        const got = await ra.getResults(sid(), n.id, piece.start, piece.end - piece.start)
        const stop = state.start + state.rows.length
        if (g !== gen || piece.start > stop || piece.end < state.start) return
        take(piece.start, got)
      }
    } catch {
      // the rows in view came; a margin that fails is asked for again on the next scroll
    } finally {
      filling = false
    }
  }

  // Sends the view state `vs` and shows the rows in its order. The state
  // shows at once; while one is being sent, later ones wait and only the
  // last of them is sent. The row count is asked for again only when the
  // filters changed; the tree is read again once the rows are in.
  function sendViewState(vs) {
    state.viewState = vs
    wanted = vs
    if (!sending) sending = drain().finally(() => (sending = null))
    return sending
  }

  async function drain() {
    for (;;) {
      let sent = false
      while (wanted) {
        const vs = wanted
        wanted = null
        const n = node()
        if (!n) return
        // Clicks that came back to the state just sent send nothing more.
        if (!sent || JSON.stringify(vs) !== JSON.stringify(stored)) {
          try {
            await ra.updateTableViewState(sid(), n.id, {
              sortColumn: vs.sortColumn ?? null, sortDescending: !!vs.sortDescending,
              columnFilters: vs.columnFilters ?? {}, columnPatternFilters: vs.columnPatternFilters ?? {},
            })
          } catch (e) {
            report.error('Failed to update table layout', e)
            if (!wanted) state.viewState = stored
            continue
          }
          stored = vs
          sent = true
        }
        if (!wanted) await showSorted(n, vs)
      }
      if (!sent) return
      await reloadTree()
      if (wanted) continue
      // The state as the node holds it now.
      state.viewState = stored = { ...emptyView(), ...normaliseViewState(node()?.tableConfig?.viewState) }
      if (state.find.text.trim()) await runFind()
      if (!wanted) return
    }
  }

  // The first rows in the node's new order, and its new count when the
  // filters differ from those the count was read for.
  function showSorted(n, vs) {
    const mine = ++seq
    freshRows()
    return firstRows(n, mine, filtersOf(vs))
  }

  // The rows from the top, and the count beside them unless it was read
  // for these `filters`: both asked for at once, before the page renders
  // anything.
  async function firstRows(n, mine, filters) {
    const g = gen
    const withCount = filters !== counted
    const count = withCount ? ra.getResultCount(sid(), n.id) : null
    const rows = ra.getResults(sid(), n.id, 0, span())
    asked = { gen: g, start: 0, end: span() }
    state.loading = true
    let total
    let got
    try {
      total = await count
    } catch (e) {
      rows.catch(() => {})
      if (mine !== seq || g !== gen) return
      asked = null
      state.loading = false
      report.warning('Could not load results', String(e?.message ?? e))
      return
    }
    try {
      got = await rows
      if (mine !== seq || g !== gen) return
      if (withCount) {
        state.total = total ?? 0
        counted = filters
      }
      take(0, got)
      asked = null
    } catch (e) {
      if (mine !== seq || g !== gen) return
      asked = null
      report.error('Failed to load result range', e)
      return
    } finally {
      if (mine === seq) state.loading = false
    }
    await fillMargins(n)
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
    clearFind()
    state.find.text = ''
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

  // No matches and no search under way; an answer still on its way is
  // dropped when it comes.
  function clearFind() {
    const f = state.find
    findSeq++
    f.matches = []
    f.current = -1
    f.searching = false
  }

  async function runFind() {
    const q = state.find.text
    const f = state.find
    if (!q.trim()) {
      clearFind()
      return
    }
    const mine = ++findSeq
    f.searching = true
    try {
      let matches
      if (state.subRange) {
        const needle = q.toLowerCase()
        matches = state.rows.flatMap((r, i) => (Object.values(r.values).some((v) => String(v).toLowerCase().includes(needle)) ? [i] : []))
      } else {
        // Row positions of the whole table: read, never changed.
        matches = markRaw((await ra.tableViewTextSearch(sid(), node().id, q, true)) ?? [])
      }
      if (mine !== findSeq) return
      f.matches = matches
      f.current = matches.length ? 0 : -1
    } catch (e) {
      if (mine === findSeq) report.error('Table search failed', e)
    } finally {
      if (mine === findSeq) f.searching = false
    }
  }
  // The old matches go with the first key: they belong to another text.
  // The search itself waits for a pause in typing.
  function findChanged(text) {
    state.find.text = text
    if (findTimer) clearTimeout(findTimer)
    clearFind()
    if (!text.trim()) return
    state.find.searching = true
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
    findSeq++
    state.find.searching = false
  }

  return {
    state, load, requestRows, sortClick, filterClick, applyFilter, clearFilter, resetView, widthsChanged, forgetWidths, findChanged, runFind, step, stop,
    filtered: () => filteredColumns(state.viewState),
    currentMatchRow: () => (state.find.current >= 0 ? state.find.matches[state.find.current] : null),
    tableName: () => config()?.tableName || 'Table Results',

  }
}
