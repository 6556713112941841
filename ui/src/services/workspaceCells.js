// The editable Log File and Filter File cells of the workspace table: one
// pair a row, reset from the rows whenever the workspace changes under them.
import { reactive } from 'vue'

export function createWorkspaceCells(ws) {
  const cells = reactive({})
  function refresh() {
    for (const r of ws.state.rows) {
      cells[r.fileId] = { log: r.sourceType === 'command' ? r.sourcePath : r.metadata?.filePath ?? r.sourcePath, filter: r.sessionPath ?? '' }
    }
  }
  return { cells, refresh }
}
