// Labels and icons of the filter tree's nodes.

export function nodeLabel(node, { rootFileName = '', showNodeIds = false } = {}) {
  if (node.id === 'root') return rootFileName ? `Entire File - ${rootFileName}` : 'Entire File'
  let label = node.summary || node.searchPattern || '<<Empty>>'
  if (node.resultCount > 0) label += ` (${node.resultCount})`
  if (node.resultsOnDisk) label += ' 💾'
  if (node.mcpCreated) label += ' 🤖'
  if (showNodeIds) label += ` [${node.id}]`
  return label
}

const kindIcons = {
  report: 'pi pi-book',
  reportTemplate: 'pi pi-file-edit',
  reportGenerated: 'pi pi-file-pdf',
  graph: 'pi pi-chart-line',
  llmHistory: 'pi pi-comments',
}

const stateIcons = {
  success: 'pi pi-check-circle',
  error: 'pi pi-exclamation-triangle',
  running: 'pi pi-spin pi-spinner',
  noResults: 'pi pi-minus-circle',
  stale: 'pi pi-history',
}

export function nodeIcon(node) {
  if (node.id === 'root') return 'pi pi-file'
  if (kindIcons[node.nodeKind]) return kindIcons[node.nodeKind]
  if (!node.enabled) return 'pi pi-ban'
  return stateIcons[node.state] ?? 'pi pi-circle'
}

export function nodeKind(node) {
  return node?.nodeKind ?? 'search'
}
