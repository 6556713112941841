// The file side of the analysis screen: the scroll position, the window of
// loaded lines, the find box with its line highlights, and what the viewer
// pane and the minimap are given.
import { ref, computed } from 'vue'
import * as fc from './fileCommands.js'
import { createScrollModel } from '../lib/scrollModel.js'
import { createFileLineWindow } from '../lib/fileLineWindow.js'
import { createFindBox } from '../lib/findBox.js'
import { errorText } from '../lib/format.js'

// `file()` is the screen's open file; `view` the ref of its viewer pane;
// `lent()` whether a run of the screen holds the file's buffer;
// `visibleLines()` the viewer's height in lines.
export function createFileViewer({ file, view, prefs, lent, visibleLines, report }) {
  const paint = () => view.value?.requestPaint()
  const scroll = createScrollModel()
  const lines = createFileLineWindow({
    getLines: fc.getLines,
    settings: { bufferSize: () => prefs.bufferSize, threshold: () => prefs.threshold },
    lent,
  })
  const tick = ref(0)
  lines.setOnLinesLoaded(() => {
    tick.value++
    paint()
  })
  const getLine = (n) => (tick.value, lines.getLine(n))
  const load = (first, last) => lines.ensureLinesLoaded(first, last).catch(() => {})

  const find = createFindBox({
    scroll,
    prepare: async () => {
      const fileId = file()?.fileId
      if (!fileId) return null
      await fc.clearLineMeta(fileId).catch(() => {})
      lines.invalidateBuffer()
      return fileId
    },
    search: (q, fileId) => fc.searchFileSubstringLines(fileId, q, true),
    afterMatches: () => lines.ensureLinesLoaded(scroll.state.scrollLine, scroll.state.scrollLine + visibleLines()),
    settle: paint,
    onError: (e) => report.error('File search failed', e),
  })

  // Empties the find box and the file's line highlights.
  async function clearFind() {
    find.reset()
    const f = file()
    if (!f) return
    try {
      await fc.clearLineMeta(f.fileId)
    } catch (e) {
      // While a run holds the file's buffer, or once the screen shows
      // another file, the back end has nothing of it to clear.
      if (!lent() && file()?.fileId === f.fileId) report.warning('Could not clear line highlights', errorText(e))
    }
    lines.invalidateBuffer()
    paint()
  }

  return {
    scroll,
    find,
    clearFind,
    load,
    viewer: computed(() => ({ fileId: file()?.fileId ?? null, getLine, maxLineLength: file()?.maxLineLength ?? 0 })),
    hitLines: computed(() => (find.state.matches.length ? new Set(find.state.matches) : null)),
    // Back to the first line of the (new) file, its first lines loading.
    reset() {
      scroll.init(file()?.lineCount ?? 0)
      lines.setFile(file())
      load(0, 80)
    },
    // Scrolls to a file line (kept within the file) once its surroundings are loaded.
    async showLine(lineNumber) {
      const total = file()?.lineCount ?? 0
      const line = Math.min(Math.max(0, lineNumber), Math.max(0, total - 1))
      scroll.scrollToLine(line)
      await lines.ensureLinesLoaded(Math.max(0, line - 200), Math.min(total, line + 200))
      paint()
    },
  }
}
