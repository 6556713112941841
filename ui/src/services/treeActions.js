// What the filter tree's buttons and menu do in the analysis screen: add,
// delete, move, enable, duplicate, copy and paste nodes, add a report, copy
// a report tag, clear the LLM history. A failed tree command ends its
// handler quietly: the tree shows the back end's state at the next reload.
import * as ra from './raCommands.js'
import { notifyingInvoke } from './app.js'
import { copyText } from './clipboard.js'
import { errorText } from '../lib/format.js'
import { reportTagText } from '../lib/reportTags.js'

// `session` is the screen's session tree; `report` has warning and info;
// `clearResults()` empties the result window.
export function createTreeActions({ session, sessionId, prefs, report, clearResults }) {
  const { selectedNodeId, expandNodeId, copiedSubtree, nodesById, reloadTree, reloadMarkers } = session

  async function copySubtreeTo(sourceId, targetId, infoTitle, detail) {
    try {
      const id = await ra.copySubtree(sessionId(), sourceId, targetId)
      expandNodeId.value = targetId
      await reloadTree()
      if (typeof id === 'string') selectedNodeId.value = id
      report.info(infoTitle, detail)
    } catch {}
  }

  return {
    async addNode(parentId) {
      try {
        const id = await ra.addNode(sessionId(), parentId, '', '', 'pcre2')
        expandNodeId.value = parentId
        await reloadTree()
        selectedNodeId.value = typeof id === 'string' ? id : id?.id ?? id?.nodeId ?? selectedNodeId.value
      } catch {}
    },
    async deleteNode(id) {
      try {
        await ra.deleteNode(sessionId(), id)
        if (copiedSubtree.value === id) copiedSubtree.value = null
        if (selectedNodeId.value === id) selectedNodeId.value = 'root'
        await reloadTree()
        await reloadMarkers()
      } catch {}
    },
    async moveNode(id, d) {
      try {
        await ra.moveNode(sessionId(), id, d)
        await reloadTree()
        selectedNodeId.value = id
      } catch {}
    },
    async setEnabled(id, on) {
      try {
        await ra.setNodeEnabled(sessionId(), id, on)
        await reloadTree()
        if (selectedNodeId.value === id && !on) clearResults()
      } catch {}
    },
    duplicate(id) {
      const p = nodesById.value.get(id)?.parentId ?? 'root'
      copySubtreeTo(id, p, 'Branch duplicated', `Clone of ${id} added under ${p} — select and run to populate results, then delete when done`)
    },
    copyNode(id) {
      copiedSubtree.value = id
      report.info('Subtree copied', `Copied ${id} and descendants`)
    },
    paste(target) {
      if (copiedSubtree.value) copySubtreeTo(copiedSubtree.value, target, 'Subtree pasted', `Pasted under ${target}`)
    },
    async addReport() {
      try {
        const id = await ra.addReport(sessionId(), 'Report')
        expandNodeId.value = 'root'
        await reloadTree()
        if (typeof id === 'string') selectedNodeId.value = id
      } catch {}
    },
    async getReportTag(id) {
      const n = nodesById.value.get(id)
      const token = n?.nodeKind === 'graph'
        ? reportTagText('graph', { nodeId: id })
        : reportTagText('searchResults', { nodeId: id, tableFontSize: prefs.pdfTableFontSize })
      try {
        await copyText(token)
        report.info('Report tag copied', token)
      } catch (e) {
        report.warning('Copy report tag failed', errorText(e))
      }
    },
    async clearLlmHistory() {
      await notifyingInvoke('mcp_clear_llm_history', { sessionId: sessionId() }, { errorTitle: 'Could not clear LLM history', errorSeverity: 'warn' })
      await reloadTree().catch(() => {})
    },
  }
}
