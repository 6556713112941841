// Wrappers of the chart node commands.
import { invoke } from '../bridge/index.js'

export const addGraphNode = (sessionId, parentId, chartType) => invoke('ra_add_graph_node', { sessionId, parentId, chartType, summary: null })
export const setGraphConfig = (sessionId, nodeId, config) => invoke('ra_set_graph_config', { sessionId, nodeId, config })
export const getGraphData = (sessionId, nodeId) => invoke('ra_get_graph_data', { sessionId, nodeId })
