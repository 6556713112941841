// One find box of a viewer: the text, the matching line indices and the
// current match; a search 280 ms after the last keystroke, stepping with
// wrap-around at both ends.
import { reactive } from 'vue'

// `prepare()` runs before every search and answers what `search(query, it)`
// needs (nothing stops the search); `search` answers the matching indices;
// `afterMatches()` runs once the first match is in view; `settle()` after
// every search that got past `prepare`.
export function createFindBox({ scroll, search, prepare = async () => true, afterMatches = async () => {}, settle = () => {}, onError, delayMs = 280 }) {
  const state = reactive({ text: '', matches: [], current: -1 })
  let timer = null

  function stop() {
    if (timer) clearTimeout(timer)
  }

  function clearMatches() {
    state.matches = []
    state.current = -1
  }

  async function runSearch() {
    const q = state.text.trim()
    const prepared = await prepare()
    if (!prepared) return
    if (!q) {
      clearMatches()
      settle()
      return
    }
    try {
      state.matches = (await search(q, prepared)) ?? []
      state.current = state.matches.length ? 0 : -1
      if (state.matches.length) scroll.scrollToLine(state.matches[0])
      await afterMatches()
    } catch (e) {
      onError(e)
    }
    settle()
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
    },
    stop,
    get currentLine() {
      return state.current >= 0 ? state.matches[state.current] : null
    },
  }
}
