// The Preferences dialog's rules: which store calls Apply makes (and in what
// order), what the store's clamps make of them at the next opening, the
// cache summary and the client snippets of the agent server.
import { describe, test, expect, vi } from 'vitest'
import { createPreferencesStore } from '../src/stores/preferences.js'
import { applyPlan, editedFrom, snapshotFrom, cacheSummary, serverBanner, clientSnippets, SPILL_FOLDER_REQUIRED } from '../src/lib/prefsText.js'

function store() {
  const invoke = vi.fn(async () => null)
  return createPreferencesStore({ invoke, notifyingInvoke: invoke, doc: null, win: null, delayMs: 1e9 })
}

// Opens the dialog on the store, edits, applies and opens it again.
function applyEdits(s, edits) {
  const snap = snapshotFrom(s.prefs, s.mcp)
  const edited = { ...editedFrom(s.prefs, s.mcp), ...edits }
  const plan = applyPlan(edited, snap)
  for (const [setter, value] of plan.calls ?? []) s[setter](value)
  return { plan, reopened: editedFrom(s.prefs, s.mcp) }
}

describe('Apply', () => {
  test.each([
    ['a time-out of 10 s comes back as 15 s', { runTimeoutS: 10 }, 'runTimeoutS', 15],
    ['an emptied time-out applies no time-out', { runTimeoutS: '' }, 'runTimeoutS', 0],
    ['500 results per node come back as 1,000', { maxResultsPerNode: 500 }, 'maxResultsPerNode', 1000],
    ['a threshold above half the buffer is cut to it', { bufferSize: 3000, threshold: 5000 }, 'threshold', 1500],
    ['a trimmed report folder', { reportDirectory: '  /r/out  ' }, 'reportDirectory', '/r/out'],
    ['the token switch', { mcpRegenerateTokenEachStart: true }, 'mcpRegenerateTokenEachStart', true],
  ])('%s', (_, edits, key, expected) => {
    const { reopened } = applyEdits(store(), edits)
    expect(reopened[key]).toBe(expected)
  })

  test('unchanged values make no call; changed ones go in the fixed order', () => {
    const s = store()
    expect(applyEdits(s, {}).plan.calls).toEqual([])
    const { plan } = applyEdits(s, { colorScheme: 'light', bufferSize: 20000, mcpAllowNonLocalOllama: true, spillThreshold: 500 })
    expect(plan.calls.map((c) => c[0])).toEqual(['setBufferSize', 'setSpillThreshold', 'setColorScheme', 'setMcpAllowNonLocalOllama'])
  })

  test('spill on without a folder applies nothing, also from the other tabs', () => {
    const s = store()
    const before = JSON.stringify(s.record())
    const { plan } = applyEdits(s, { spillEnabled: true, spillDirectory: '   ', colorScheme: 'light', bufferSize: 9000 })
    expect(plan).toEqual({ error: SPILL_FOLDER_REQUIRED })
    expect(JSON.stringify(s.record())).toBe(before)
  })

  test('the history switch counts as changed only when it ends different', () => {
    const s = store()
    expect(applyEdits(s, { llmHistoryEnabled: true }).plan.historyChanged).toBe(false)
    const { plan, reopened } = applyEdits(s, { llmHistoryEnabled: false })
    expect(plan.historyChanged).toBe(true)
    expect(reopened.llmHistoryEnabled).toBe(false)
  })
})

test.each([
  [null, null],
  [{ fileCount: 1, totalBytes: 1048576, maxTotalBytes: 2147483648 }, { files: '1 file', total: '1.00 MB', cap: ' / 2.00 GB cap' }],
  [{ fileCount: 0, totalBytes: 0, maxTotalBytes: 1536 }, { files: '0 files', total: '0 B', cap: ' / 1.50 KB cap' }],
  [{ fileCount: 12, totalBytes: -1, maxTotalBytes: 150 * 1024 }, { files: '12 files', total: '?', cap: ' / 150 KB cap' }],
])('cache summary of %j', (stats, expected) => {
  expect(cacheSummary(stats)).toEqual(expected)
})

test.each([
  [{ running: false, port: 7447, clients: 3 }, 'MCP server stopped'],
  [{ running: true, port: 7447, clients: 1 }, 'MCP server running on port 7447 — 1 client connected'],
  [{ running: true, port: 9000, clients: 0 }, 'MCP server running on port 9000 — 0 clients connected'],
])('server banner of %j', (status, text) => {
  expect(serverBanner(status)).toBe(text)
})

describe('client snippets', () => {
  test('every address carries the token percent-encoded', () => {
    const token = 'a+b/c=d&e'
    const byKey = Object.fromEntries(clientSnippets(7447, token).map((s) => [s.key, s]))
    const sse = 'http://localhost:7447/sse?token=a%2Bb%2Fc%3Dd%26e'
    expect(JSON.parse(byKey.claude.text)).toEqual({ mcpServers: { sablemoor: { command: 'npx', args: ['-y', 'mcp-remote', sse] } } })
    expect(JSON.parse(byKey.cursor.text)).toEqual({ mcpServers: { sablemoor: { url: sse } } })
    expect(byKey.openapi.text).toBe('http://localhost:7447/openapi.json?token=a%2Bb%2Fc%3Dd%26e')
    expect(byKey['ollama-chat'].models).toBe('http://localhost:7447/ollama/models?token=a%2Bb%2Fc%3Dd%26e')
    expect(JSON.parse(byKey.continue.text).experimental.modelContextProtocolServers[0].transport).toEqual({ type: 'sse', url: sse })
    expect(byKey.mcpo.text).toBe(`uvx mcpo --port 8000 -- npx -y mcp-remote ${sse}`)
  })

  test('without a token the addresses have no query; JSON is indented by two', () => {
    const [claude, , openapi, ollama] = clientSnippets(8000, '')
    expect(openapi.text).toBe('http://localhost:8000/openapi.json')
    expect(claude.text.split('\n')[1]).toBe('  "mcpServers": {')
    expect(JSON.parse(ollama.text)).toEqual({
      model: 'llama3.2',
      messages: [{ role: 'user', content: 'List my sessions and show me the search tree.' }],
      session_id: 'ra_1',
      ollama_url: 'http://localhost:11434',
      max_iterations: 10,
    })
  })
})
