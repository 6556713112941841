// Texts of the Preferences dialog that follow from data: counts with their
// plural, the line-index cache summary and the set-up snippets for outside
// AI clients of the agent server.
import { formatSize } from './format.js'

// "1 file", "2 files": the singular only for exactly one.
export function counted(n, one, many = `${one}s`) {
  return `${n} ${n === 1 ? one : many}`
}

// The cache summary as its three parts (the total is shown in bold); null
// while there are no statistics.
export function cacheSummary(stats) {
  if (!stats) return null
  return {
    files: counted(stats.fileCount, 'file'),
    total: formatSize(stats.totalBytes),
    cap: ` / ${formatSize(stats.maxTotalBytes)} cap`,
  }
}

export function serverBanner(status) {
  return status.running
    ? `MCP server running on port ${status.port} — ${counted(status.clients, 'client')} connected`
    : 'MCP server stopped'
}

// Addresses of the running server. The token is percent-encoded so that
// every token text survives as one query value.
export function serverAddress(port, token, path) {
  const q = token ? `?token=${encodeURIComponent(token)}` : ''
  return `http://localhost:${port}${path}${q}`
}

export const OLLAMA_DEFAULT_URL = 'http://localhost:11434'

const json = (v) => JSON.stringify(v, null, 2)

// The snippets in the order they are shown: key (of the copy button), label
// and text; the Ollama entry also carries the model-list address.
export function clientSnippets(port, token) {
  const sse = serverAddress(port, token, '/sse')
  return [
    { key: 'claude', label: 'Claude Desktop', text: json({ mcpServers: { sablemoor: { command: 'npx', args: ['-y', 'mcp-remote', sse] } } }) },
    { key: 'cursor', label: 'Cursor / VS Code', text: json({ mcpServers: { sablemoor: { url: sse } } }) },
    { key: 'openapi', label: 'Open WebUI', text: serverAddress(port, token, '/openapi.json') },
    {
      key: 'ollama-chat',
      label: 'Ollama (direct — built-in agent loop)',
      models: serverAddress(port, token, '/ollama/models'),
      text: json({
        model: 'llama3.2',
        messages: [{ role: 'user', content: 'List my sessions and show me the search tree.' }],
        session_id: 'ra_1',
        ollama_url: OLLAMA_DEFAULT_URL,
        max_iterations: 10,
      }),
    },
    { key: 'continue', label: 'Continue.dev (VS Code / JetBrains)', text: json({ experimental: { modelContextProtocolServers: [{ transport: { type: 'sse', url: sse } }] } }) },
    { key: 'mcpo', label: 'LangChain / LlamaIndex — mcpo bridge', text: `uvx mcpo --port 8000 -- npx -y mcp-remote ${sse}` },
  ]
}

// The edited values of the dialog from the store's values, and the
// snapshot Apply compares against (time-out in milliseconds, folders trimmed).

export function editedFrom(prefs, mcp) {
  return {
    colorScheme: prefs.colorScheme,
    viewFontFamily: prefs.viewFontFamily,
    viewFontSize: prefs.viewFontSize,
    reportDirectory: prefs.reportDirectory,
    bufferSize: prefs.bufferSize,
    threshold: prefs.threshold,
    runTimeoutS: Math.round(prefs.runTimeoutMs / 1000),
    parallelEnabled: prefs.parallelEnabled,
    maxParallelWorkers: prefs.maxParallelWorkers,
    maxResultsPerNode: prefs.maxResultsPerNode,
    spillEnabled: prefs.spillEnabled,
    spillThreshold: prefs.spillThreshold,
    spillDirectory: prefs.spillDirectory,
    mcpRegenerateTokenEachStart: mcp.regenerate,
    mcpAllowNonLocalOllama: mcp.allowNonLocal,
    ollamaMaxIterations: prefs.ollamaMaxIterations,
    llmHistoryEnabled: prefs.llmHistoryEnabled,
    ollamaPromptGuidelines: prefs.ollamaPromptGuidelines,
  }
}

export function snapshotFrom(prefs, mcp) {
  return { ...editedFrom(prefs, mcp), runTimeoutMs: prefs.runTimeoutMs, spillDirectory: prefs.spillDirectory.trim(), reportDirectory: prefs.reportDirectory.trim() }
}

export const SPILL_FOLDER_REQUIRED = 'A spill directory is required when disk storage is enabled. Click the folder icon to choose a directory, then Apply.'

const num = (v) => (v === '' || v === null || v === undefined ? 0 : Number(v))

// The store calls of Apply in their order, for the values that differ from
// the snapshot; an error text instead when spill is on without a folder.
export function applyPlan(edited, snap) {
  if (edited.spillEnabled && !String(edited.spillDirectory ?? '').trim()) return { error: SPILL_FOLDER_REQUIRED }
  const calls = []
  const step = (setter, value, before) => {
    if (value !== before) calls.push([setter, value])
  }
  step('setBufferSize', num(edited.bufferSize), snap.bufferSize)
  step('setThreshold', num(edited.threshold), snap.threshold)
  step('setRunTimeoutMs', num(edited.runTimeoutS) * 1000, snap.runTimeoutMs)
  step('setParallelEnabled', edited.parallelEnabled, snap.parallelEnabled)
  step('setMaxParallelWorkers', num(edited.maxParallelWorkers), snap.maxParallelWorkers)
  step('setMaxResultsPerNode', num(edited.maxResultsPerNode), snap.maxResultsPerNode)
  step('setSpillEnabled', edited.spillEnabled, snap.spillEnabled)
  step('setSpillThreshold', num(edited.spillThreshold), snap.spillThreshold)
  step('setSpillDirectory', String(edited.spillDirectory ?? '').trim(), snap.spillDirectory)
  step('setReportDirectory', String(edited.reportDirectory ?? '').trim(), snap.reportDirectory)
  step('setColorScheme', edited.colorScheme, snap.colorScheme)
  step('setViewFontFamily', edited.viewFontFamily, snap.viewFontFamily)
  step('setViewFontSize', num(edited.viewFontSize), snap.viewFontSize)
  step('setOllamaPromptGuidelines', edited.ollamaPromptGuidelines, snap.ollamaPromptGuidelines)
  step('setLlmHistoryEnabled', edited.llmHistoryEnabled, snap.llmHistoryEnabled)
  step('setOllamaMaxIterations', num(edited.ollamaMaxIterations), snap.ollamaMaxIterations)
  step('setMcpRegenerateTokenEachStart', edited.mcpRegenerateTokenEachStart, snap.mcpRegenerateTokenEachStart)
  step('setMcpAllowNonLocalOllama', edited.mcpAllowNonLocalOllama, snap.mcpAllowNonLocalOllama)
  return { calls, historyChanged: edited.llmHistoryEnabled !== snap.llmHistoryEnabled }
}
