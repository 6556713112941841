// One find box of a viewer: the text, the matching line indices and the
// current match; a search 280 ms after the last keystroke, stepping with
// wrap-around at both ends. While a search runs `searching` is set (the
// viewer shows that it works); the answer of a search that a newer one
// overtook is dropped.
import { reactive } from 'vue'

// `prepare()` runs before every search and answers what `search(query, it)`
// needs (nothing stops the search); `search` answers the matching indices;
// `afterMatches()` runs once the first match is in view; `settle()` after
// every search that got past `prepare`.
export function createFindBox({ scroll, search, prepare = async () => true, afterMatches = async () => {}, settle = () => {}, onError, delayMs = 280 }) {
  const state = reactive({ text: '', matches: [], current: -1, searching: false })
  let timer = null
  let seq = 0

  function stop() {
    if (timer) clearTimeout(timer)
  }

  function clearMatches() {
    state.matches = []
    state.current = -1
  }

  async function runSearch() {
    const mine = ++seq
    const latest = () => mine === seq
    const q = state.text.trim()
    state.searching = !!q
    try {
      const prepared = await prepare()
      if (!prepared || !latest()) return
      if (!q) {
        clearMatches()
        settle()
        return
      }
      try {
        const found = (await search(q, prepared)) ?? []
        if (!latest()) return
        state.matches = found
        state.current = found.length ? 0 : -1
        if (found.length) scroll.scrollToLine(found[0])
        await afterMatches()
      } catch (e) {
        if (!latest()) return
        onError(e)
      }
      settle()
    } finally {
      if (latest()) state.searching = false
    }
  }

  return {
    state,
    schedule() {
      stop()
      timer = setTimeout(runSearch, delayMs)
    },
    step(d) {
      if (!state.matches.length) return
      state.current = (state.current + d + state.matches.length) % state.matches.length
      scroll.scrollToLine(state.matches[state.current])
    },
    reset() {
      state.text = ''
      clearMatches()
      stop()
      seq++
      state.searching = false
    },
    stop,
    get currentLine() {
      return state.current >= 0 ? state.matches[state.current] : null
    },
  }
}
