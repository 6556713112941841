// The table viewer's host over a fake back end: which commands a load, a
// sort click, a filter and a scroll send, and which rows they ask for.
import { describe, it, expect, vi, beforeEach } from 'vitest'
import { isReactive } from 'vue'

let calls = []
let held = {}
let gates = []
const TOTAL = 10_000_000
const rowAt = (i) => ({ lineNumber: i, captures: [`line ${i}`, String(i)], scopedCaptures: {}, captureStyles: {} })

vi.mock('../src/services/raCommands.js', () => ({
  getResultCount: async (sid, id) => (calls.push(['count']), held.total ?? TOTAL),
  getResults: async (sid, id, offset, limit) => {
    calls.push(['rows', offset, limit])
    if (held.failRows) throw held.failRows
    const n = Math.max(0, Math.min(limit, (held.total ?? TOTAL) - offset))
    return Array.from({ length: n }, (_, k) => rowAt(offset + k))
  },
  updateTableViewState: async (sid, id, vs) => {
    calls.push(['update', vs.sortColumn, vs.sortDescending, Object.keys(vs.columnPatternFilters)])
    if (gates.length) await gates.shift()
    held.stored = vs
    return null
  },
  tableViewTextSearch: async (sid, id, q) => {
    calls.push(['find', q])
    if (held.findGate) await held.findGate[q]
    return q === 'none' ? [] : [5, 7, 9]
  },
  findRangeColumnMaxN: async () => 0,
}))
const { createTableViewer } = await import('../src/services/tableViewer.js')

const node = { id: 'node_1', resultView: 'table', tableConfig: { columns: [{ header: 'Id', captureRef: '1', sortType: 'decimal' }] } }
const settle = () => new Promise((r) => setTimeout(r, 0))

async function viewer({ mounted = true } = {}) {
  const notes = []
  const t = createTableViewer({
    sessionId: () => 's1', node: () => node,
    // The tree read again holds the state the back end stored.
    reloadTree: async () => {
      calls.push(['tree'])
      if (gates.length) await gates.shift()
      node.tableConfig.viewState = held.stored
    },
    report: { warning: (...a) => notes.push(a), error: (...a) => notes.push(a) },
  })
  // The viewer mounts and shows 32 rows from the top, then the node loads.
  if (mounted) await t.requestRows(0, 32)
  await t.load()
  await settle()
  return { t, notes }
}

describe('table viewer host', () => {
  beforeEach(() => {
    calls = []
    held = {}
    gates = []
    delete node.tableConfig.viewState
  })

  it('loads the count, then the rows in view alone, then the margin below them', async () => {
    const { t } = await viewer()
    expect(calls).toEqual([['count'], ['rows', 0, 32], ['rows', 32, 360]])
    expect(t.state.start).toBe(0)
    expect(t.state.rows.map((r) => r.values['1'])).toEqual(Array.from({ length: 392 }, (_, i) => String(i)))
    expect(isReactive(t.state.rows)).toBe(false)
  })

  it('a node loaded before the viewer says what it shows asks a first page of rows', async () => {
    await viewer({ mounted: false })
    expect(calls.slice(0, 2)).toEqual([['count'], ['rows', 0, 60]])
  })

  it('a sort click sends one command and asks only the rows in view, then the margin; the tree after', async () => {
    const { t, notes } = await viewer()
    calls = []
    await t.sortClick('Id')
    expect(calls).toEqual([['update', 'Id', false, []], ['rows', 0, 32], ['rows', 32, 360], ['tree']])
    expect(t.state.viewState.sortColumn).toBe('Id')
    expect(notes).toEqual([])
  })

  it('the viewer coming back to the top after a sort asks for nothing more', async () => {
    const { t } = await viewer()
    const top = t.state.topKey
    calls = []
    const done = t.sortClick('Id')
    expect(t.state.topKey).toBe(top)
    await settle()
    // The viewer sees the new key, scrolls to the top and asks for its rows.
    expect(t.state.topKey).toBe(top + 1)
    await t.requestRows(0, 32)
    await done
    expect(calls.filter((c) => c[0] === 'rows')).toEqual([['rows', 0, 32], ['rows', 32, 360]])
  })

  it('clicks while a sort is being sent fold into one send of the last state', async () => {
    const { t } = await viewer()
    calls = []
    let open
    gates.push(new Promise((r) => (open = r)))
    const first = t.sortClick('Id')
    await settle()
    t.sortClick('Id')
    t.sortClick('Id')
    // The glyph follows every click at once.
    expect(t.state.viewState.sortDescending).toBe(false)
    t.sortClick('Id')
    expect(t.state.viewState.sortDescending).toBe(true)
    open()
    await first
    expect(calls.filter((c) => c[0] === 'update')).toEqual([['update', 'Id', false, []], ['update', 'Id', true, []]])
    // Rows only for the state that stays.
    expect(calls.filter((c) => c[0] === 'rows')).toEqual([['rows', 0, 32], ['rows', 32, 360]])
    expect(calls.at(-1)).toEqual(['tree'])
  })

  it('a click while the tree is read again is sent after it, and the state read back is the last one', async () => {
    const { t } = await viewer()
    calls = []
    let open
    // The update answers at once; the tree read waits.
    gates.push(Promise.resolve(), new Promise((r) => (open = r)))
    const first = t.sortClick('Id')
    for (let i = 0; i < 5 && calls.at(-1)?.[0] !== 'tree'; i++) await settle()
    expect(calls.at(-1)).toEqual(['tree'])
    t.sortClick('Id')
    open()
    await first
    expect(calls.filter((c) => c[0] === 'update')).toEqual([['update', 'Id', false, []], ['update', 'Id', true, []]])
    expect(calls.at(-1)).toEqual(['tree'])
    expect(t.state.viewState).toMatchObject({ sortColumn: 'Id', sortDescending: true })
  })

  it('a filter asks the count again together with the rows in view', async () => {
    const { t } = await viewer()
    calls = []
    held.total = 1000
    t.state.filter.column = 'Id'
    t.state.filter.high = true
    t.state.filter.pattern = '1.*'
    await t.applyFilter()
    expect(calls).toEqual([['update', null, false, ['Id']], ['count'], ['rows', 0, 32], ['rows', 32, 360], ['tree']])
    expect(t.state.total).toBe(1000)
  })

  it('a scroll within the loaded rows asks for nothing; past them only for the rows it lacks', async () => {
    const { t } = await viewer()
    calls = []
    await t.requestRows(100, 132)
    expect(calls).toEqual([])
    // Close to the end of the window: the margin grows below, shown rows are not asked again.
    await t.requestRows(300, 332)
    expect(calls).toEqual([['rows', 392, 300]])
    calls = []
    // Half past the window: only the missing half, then the margins.
    await t.requestRows(680, 712)
    expect(calls[0]).toEqual(['rows', 692, 20])
    calls = []
    // Far away: the rows in view alone, then below, then above.
    await t.requestRows(5_000_000, 5_000_032)
    expect(calls).toEqual([['rows', 5_000_000, 32], ['rows', 5_000_032, 360], ['rows', 4_999_640, 360]])
    expect(t.state.start).toBe(4_999_640)
    expect(t.state.rows.length).toBe(752)
    expect(t.state.rows[0].values['1']).toBe('4999640')
  })

  it('a sort while far down the table shows the first rows', async () => {
    const { t } = await viewer()
    await t.requestRows(5_000_000, 5_000_032)
    calls = []
    await t.sortClick('Id')
    expect(calls.filter((c) => c[0] === 'rows')).toEqual([['rows', 0, 32], ['rows', 32, 360]])
    expect(t.state.start).toBe(0)
    expect(t.state.rows.length).toBe(392)
  })

  it('rows that failed to come are asked for again on the next request', async () => {
    const { t, notes } = await viewer()
    held.failRows = 'spill file gone'
    await t.requestRows(5000, 5032)
    expect(notes).toEqual([['Failed to load result range', 'spill file gone']])
    held.failRows = null
    calls = []
    await t.requestRows(5000, 5032)
    expect(calls[0]).toEqual(['rows', 5000, 32])
    expect(t.state.rows[5000 - t.state.start].values['1']).toBe('5000')
  })

  it('a forced request reads its rows again', async () => {
    const { t } = await viewer()
    calls = []
    await t.requestRows(10, 20, true)
    expect(calls[0]).toEqual(['rows', 10, 10])
    expect(t.state.rows[10 - t.state.start].values['1']).toBe('10')
  })

  it('find matches stay a plain array', async () => {
    const { t } = await viewer()
    t.state.find.text = '7'
    await t.runFind()
    expect(t.state.find.matches).toEqual([5, 7, 9])
    expect(isReactive(t.state.find.matches)).toBe(false)
  })

  it('a find shows its search from the first key until the answer for the latest text is in', async () => {
    const { t } = await viewer()
    let open
    held.findGate = { 7: new Promise((r) => (open = r)), none: Promise.resolve() }
    vi.useFakeTimers()
    try {
      t.findChanged('7')
      expect(t.state.find.searching).toBe(true)
      await vi.advanceTimersByTimeAsync(280)
      expect(calls.at(-1)).toEqual(['find', '7'])
      expect(t.state.find.searching).toBe(true)
      // A new text before the answer: the old answer is dropped when it comes.
      t.findChanged('none')
      await vi.advanceTimersByTimeAsync(0)
      open()
      await vi.advanceTimersByTimeAsync(0)
      expect(t.state.find).toMatchObject({ matches: [], current: -1, searching: true })
      await vi.advanceTimersByTimeAsync(280)
      expect(t.state.find).toMatchObject({ matches: [], current: -1, searching: false })
      // A blank text searches nothing and shows no search.
      t.findChanged('7')
      t.findChanged('  ')
      await vi.advanceTimersByTimeAsync(300)
      expect(t.state.find.searching).toBe(false)
      expect(calls.filter((c) => c[0] === 'find')).toHaveLength(2)
    } finally {
      vi.useRealTimers()
    }
  })
})
