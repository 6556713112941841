// The window of result rows around the view of the selected node: the
// node's row count and a block of rows read 250 before to 250 after what is
// in view; only the latest request's answer is taken.
import { reactive, markRaw } from 'vue'

// `count(nodeId)` and `rows(nodeId, offset, limit)` read the back end;
// `nodeId()` names the node to read, null when there is none (the root);
// `countFailed` and `rowsFailed` report failures; `onRows` runs after new
// rows came in.
export function createResultWindow({ count, rows, nodeId, scroll, visibleLines, onRows = () => {}, countFailed, rowsFailed }) {
  const state = reactive({ start: 0, rows: [], count: 0, loading: false })
  let seq = 0

  function clear() {
    state.rows = []
    state.start = 0
    state.count = 0
    scroll.init(0)
  }

  async function loadWindow(first, last, force = false) {
    const id = nodeId()
    if (id == null || !state.count) return
    const start = Math.max(0, first - (force ? 0 : 250))
    const end = Math.min(state.count, last + (force ? 0 : 251))
    if (end <= start) return
    if (!force && start >= state.start && end <= state.start + state.rows.length) return
    const mine = ++seq
    state.loading = true
    try {
      const got = await rows(id, start, end - start)
      if (mine !== seq) return
      state.start = start
      // Rows are read, never changed: no deep proxies over thousands of them.
      state.rows = markRaw(got ?? [])
      onRows()
    } catch (e) {
      if (mine === seq) rowsFailed(e)
    } finally {
      if (mine === seq) state.loading = false
    }
  }

  // The node's count, then its first rows.
  async function load(id) {
    state.rows = []
    state.start = 0
    try {
      state.count = await count(id)
    } catch (e) {
      countFailed(e)
      state.count = 0
      return
    }
    scroll.init(state.count)
    await loadWindow(0, Math.max(1, visibleLines() + 80), true)
  }

  const row = (n) => (n >= state.start && n < state.start + state.rows.length ? state.rows[n - state.start] : null)

  return {
    state,
    clear,
    load,
    loadWindow,
    row,
    line: (n) => row(n)?.displayText ?? '',
    decorations: (n) => row(n)?.decorations ?? [],
  }
}
