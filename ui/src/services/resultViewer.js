// The results side of the analysis screen for the selected node's text
// results: the scroll position, the window of loaded rows, the find box,
// and what the viewer pane is given.
import * as ra from './raCommands.js'
import { createScrollModel } from '../lib/scrollModel.js'
import { createResultWindow } from '../lib/resultWindow.js'
import { createFindBox } from '../lib/findBox.js'
import { errorText } from '../lib/format.js'

// `sessionId()` and `nodeId()` name what is shown (`isRoot()`: nothing);
// `view` is the ref of the viewer pane; the tree is read again before a
// node's row count.
export function createResultViewer({ sessionId, nodeId, isRoot, view, visibleLines, reloadTree, report }) {
  const scroll = createScrollModel()
  const rows = createResultWindow({
    count: async (id) => {
      await reloadTree()
      return ra.getResultCount(sessionId(), id)
    },
    rows: (id, offset, limit) => ra.getResults(sessionId(), id, offset, limit),
    nodeId: () => (sessionId() && !isRoot() ? nodeId() : null),
    scroll,
    visibleLines,
    onRows: () => view.value?.requestPaint(),
    countFailed: (e) => report.warning('Could not load results', errorText(e)),
    rowsFailed: (e) => report.error('Failed to load result range', e),
  })
  const find = createFindBox({
    scroll,
    search: (q) => ra.resultTextSearch(sessionId(), nodeId(), q, true),
    onError: (e) => report.error('Result search failed', e),
  })
  return { ...rows, scroll, find, viewer: { getLine: rows.line, getLineDecorations: rows.decorations } }
}
