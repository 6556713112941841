// The chart pane of the analysis screen: adding a chart node under a search
// node, the working settings of the selected chart, its data and the legend
// visibility the chart view reports per chart node.
import { reactive, markRaw } from 'vue'
import * as charts from './chartCommands.js'
import { initialChartConfig, chartConfigComplete } from '../lib/chartConfig.js'
import { errorText } from '../lib/format.js'

const copy = (v) => JSON.parse(JSON.stringify(v))

// `session` is the screen's session tree; `report` has error and warning.
export function createChartPane({ session, sessionId, report, commands = charts }) {
  const { selectedNodeId, expandNodeId, nodesById, reloadTree } = session
  const state = reactive({
    config: { chartType: 'histogram', yAxes: [], logScaleX: false, logScaleY: false },
    data: null,
    visibility: {},
    // the chart node whose chart is shown
    nodeId: null,
  })
  let loadSeq = 0
  // The data on its way: a second ask for the same chart and settings (the
  // selection of a chart just added) waits for it instead of asking again.
  let coming = null

  // Data from the settings stored in the tree, not the working copy.
  async function loadData(nodeId = selectedNodeId.value) {
    const seq = ++loadSeq
    const stored = nodesById.value.get(nodeId)?.graphConfig
    if (!chartConfigComplete(stored)) {
      state.data = null
      return
    }
    const key = `${sessionId()}\0${nodeId}\0${JSON.stringify(stored)}`
    if (coming?.key !== key) {
      const promise = commands.getGraphData(sessionId(), nodeId).catch((e) => ({ type: 'graphError', message: errorText(e) }))
      coming = { key, promise }
      promise.finally(() => coming?.promise === promise && (coming = null))
    }
    const data = await coming.promise
    // Chart data is read, never changed: no deep proxies over its series.
    if (seq === loadSeq) state.data = data && typeof data === 'object' ? markRaw(data) : data
  }

  return {
    state,
    loadData,
    // A chart node was selected: its stored settings become the working copy.
    async select(node) {
      state.nodeId = node.id
      state.data = null
      const stored = nodesById.value.get(node.id)?.graphConfig ?? node.graphConfig
      if (stored) state.config = copy(stored)
      await loadData(node.id)
    },
    async add(parentId, chartType) {
      const parent = nodesById.value.get(parentId)
      const columns = parent?.tableConfig?.columns ?? []
      if (!columns.length) {
        report.warning('Table view required', 'Switch the parent node to Table view and define columns first, then add a chart.')
        return
      }
      // The node is selected once its first settings are stored, so that the
      // selection reads them back and not the bare new node.
      let id
      try {
        id = await commands.addGraphNode(sessionId(), parentId, chartType)
      } catch (e) {
        report.error('Failed to add chart node', e)
        return
      }
      const config = initialChartConfig(chartType, columns)
      let stored = true
      try {
        await commands.setGraphConfig(sessionId(), id, config)
      } catch (e) {
        stored = false
        report.error('Failed to add chart node', e)
      }
      expandNodeId.value = parentId
      await reloadTree().catch(() => {})
      selectedNodeId.value = id
      state.nodeId = id
      if (stored) state.config = copy(config)
      await loadData(id)
    },
    async apply() {
      const id = selectedNodeId.value
      try {
        await commands.setGraphConfig(sessionId(), id, copy(state.config))
        await reloadTree()
        await loadData(id)
      } catch (e) {
        report.error('Failed to save chart config', e)
      }
    },
    // The legend state the view reports is kept for the chart it shows.
    keepVisibility(map) {
      if (state.nodeId && map && Object.keys(map).length) state.visibility[state.nodeId] = map
    },
  }
}
