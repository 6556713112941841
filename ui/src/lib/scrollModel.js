// The scroll position of one viewer: first line, first wrapped sub-line
// of it, horizontal column.
import { reactive } from 'vue'

export function createScrollModel() {
  const s = reactive({ scrollLine: 0, subLineOffset: 0, scrollX: 0, totalLines: 0, visibleLines: 0 })
  let subLines = () => 1
  const api = {
    state: s,
    get maxScrollLine() {
      return Math.max(0, s.totalLines - 1)
    },
    init(total) {
      s.totalLines = Math.max(0, total | 0)
      s.scrollLine = 0
      s.subLineOffset = 0
      s.scrollX = 0
    },
    setVisibleLines(n) {
      s.visibleLines = n
    },
    setSubLineCountFn(f) {
      subLines = f
    },
    scrollDown(n = 1) {
      for (let i = 0; i < n; i++) {
        if (s.subLineOffset + 1 < subLines(s.scrollLine)) s.subLineOffset++
        else if (s.scrollLine < s.totalLines - 1) {
          s.scrollLine++
          s.subLineOffset = 0
        }
      }
    },
    scrollUp(n = 1) {
      for (let i = 0; i < n; i++) {
        if (s.subLineOffset > 0) s.subLineOffset--
        else if (s.scrollLine > 0) {
          s.scrollLine--
          s.subLineOffset = Math.max(0, subLines(s.scrollLine) - 1)
        }
      }
    },
    scrollToLine(n) {
      s.scrollLine = Math.min(Math.max(0, Math.floor(n)), Math.max(0, s.totalLines - 1))
      s.subLineOffset = 0
    },
    pageDown() {
      api.scrollDown(Math.max(1, s.visibleLines - 1))
    },
    pageUp() {
      api.scrollUp(Math.max(1, s.visibleLines - 1))
    },
    scrollHorizontal(d) {
      s.scrollX = Math.max(0, s.scrollX + d)
    },
    setHScroll(x) {
      s.scrollX = Math.max(0, x)
    },
    handleWheel(delta) {
      if (delta > 0) api.scrollDown(3)
      else if (delta < 0) api.scrollUp(3)
    },
  }
  return api
}

// The first line of the last screenful: the line from which the remaining
// lines, each `subLines(n)` rows high, fill at most `rows` rows. A last line
// taller than the screen is shown from its start.
export function lastScreenStart(totalLines, rows, subLines = () => 1) {
  if (totalLines <= 0) return 0
  let first = totalLines - 1
  let used = subLines(first)
  while (first > 0) {
    const h = subLines(first - 1)
    if (used + h > rows) break
    used += h
    first--
  }
  return first
}
