// The context menu of the viewers: a marker at the clicked line, the
// clicked result's source line in the file view, and the export entries.
import { reactive, computed } from 'vue'
import * as ra from './raCommands.js'
import { createViewerExport } from './viewerExport.js'
import { errorText } from '../lib/format.js'

// `source` as for the export, plus resultRow(n) (a loaded row or null);
// `menu` is the ContextMenu's ref; `markersChanged(marker)` takes a new marker;
// `openSourceLine(lineNumber)` shows that file line.
export function createViewerMenu({ source, menu, report, markersChanged, openSourceLine }) {
  const clicked = reactive({ line: 0, char: 0 })
  const exporter = createViewerExport(source, report.warning)
  const lineCount = () => (source.isRoot() ? source.file()?.lineCount ?? 0 : source.resultCount())
  const menuLine = () => Math.min(Math.max(0, clicked.line), Math.max(0, lineCount() - 1))

  async function addMarkerHere() {
    try {
      const marker = await ra.addMarker(source.sessionId(), source.isRoot() ? 'root' : source.nodeId(), clicked.line, '')
      await markersChanged(marker)
      report.info('Marker added', `Line ${clicked.line + 1}`)
    } catch (e) {
      report.warning('Add marker failed', errorText(e))
    }
  }

  async function openLineInViewer() {
    try {
      const idx = clicked.line
      const row = source.resultRow(idx) ?? (await ra.getResults(source.sessionId(), source.nodeId(), idx, 1))?.[0]
      if (!row || row.lineNumber == null) {
        report.warning('Open line failed', 'Could not resolve source line for this result.')
        return
      }
      await openSourceLine(row.lineNumber)
    } catch (e) {
      report.warning('Open line failed', errorText(e))
    }
  }

  const marker = { label: 'Add Marker', icon: 'pi pi-bookmark', command: addMarkerHere }
  const items = computed(() => {
    const exports = exporter.entries(menuLine)
    if (source.isRoot()) return [marker, { separator: true }, ...exports]
    return [{ label: 'Open line in viewer', icon: 'pi pi-external-link', command: openLineInViewer }, { separator: true }, marker, { separator: true }, ...exports]
  })

  function show(ev, line, char) {
    clicked.line = line
    clicked.char = char
    menu.value?.show(ev)
  }

  return { items, show }
}
