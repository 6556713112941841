// The agent tools that read sessions, trees, rows and captures, test a
// pattern, set a table view, manage markers and read the interface's
// selection, against a real process on a fixture log: tables of calls with
// their exact answers over the REST tool route and over MCP JSON-RPC with
// the official SDK client.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createRequire } from 'node:module'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { repoRoot, startWithAgentServer, until } from './harness.mjs'

const require = createRequire(join(repoRoot, 'ui', 'package.json'))
const { Client } = require('@modelcontextprotocol/sdk/client/index.js')
const { SSEClientTransport } = require('@modelcontextprotocol/sdk/client/sse.js')

const LOG = [
  'INFO req=GET t=10 code=0x1f',
  'WARN req=POST t=20 code=ff',
  'ERROR req=GET t=abz code=0x-10',
  'INFO req=get t=+10 code=1e3',
  'ERROR req=GET t=30 code=x',
]
const PATTERN = '(?P<lvl>[A-Z]+) req=(?P<req>\\w+) t=(?P<t>\\S+) code=(?P<code>\\S+)'

let app
let port
let token
let S
let logPath
let node

async function rest(name, args) {
  const res = await fetch(`http://127.0.0.1:${port}/tools/${name}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    // A text is sent as it stands (JSON that a JavaScript value cannot write, such as 5.0).
    body: typeof args === 'string' ? args : JSON.stringify(args),
  })
  const body = await res.json()
  if (res.status === 400) return { error: body.error }
  assert.equal(res.status, 200)
  return { text: Object.keys(body).length === 1 && typeof body.result === 'string' ? body.result : JSON.stringify(body, null, 2) }
}
const json = async (name, args) => {
  const got = await rest(name, args)
  assert.equal(got.error, undefined, `${name}: ${got.error}`)
  return JSON.parse(got.text)
}

before(async () => {
  ;({ app, port, token } = await startWithAgentServer())
  logPath = join(app.home, 'app.log')
  // The third line ends in CRLF: the file scan answers it without the CR.
  writeFileSync(logPath, LOG.map((l, i) => l + (i === 2 ? '\r\n' : '\n')).join(''))
  const { fileId } = await app.call('open_file', { path: logPath })
  S = await app.call('ra_create_session', { fileId })
  node = (await json('add_search', { session_id: S, parent_id: 'root', pattern: PATTERN })).node_id
  const run = await json('run_search', { session_id: S, node_id: node })
  for (;;) {
    const status = await json('get_run_status', { run_id: run.run_id })
    if (status.status !== 'running') break
    await new Promise((r) => setTimeout(r, 20))
  }
})

after(async () => {
  await app?.stop()
})

const W1 = 'CRITICAL — no capture groups: this pattern produces zero captures, so any replacement using $1, $2, … will print them as literal text. Use (...) for positional captures or (?P<name>...) for named captures.'
const W2 = '(?:...) is explicitly NON-CAPTURING by design. Rename to (...) or (?P<name>...) if you want $1 / $name substitution.'
const W3 = "Repeated capturing group detected (e.g. (\\w+=\\S+)+). In both the built-in engine and PCRE2 only the LAST iteration is stored — you cannot extract $1 $2 $3 … from repetition. For multiple key=value pairs use Sablemoor's SplitCapture transformation, or write explicit named captures for each field you need."
const W4 = "One or more test lines contain embedded newlines. By default the regex engine stops '.' at newlines. If these lines come from set_node_context(concatenate=true) with a custom newline separator, switch to the default space separator instead (omit separator). Alternatively, prefix your pattern with (?s) to enable PCRE2 dotall mode."
const SOME = 'Pattern matched some lines — review the unmatched ones to refine.'
const ALL = 'Pattern matched all sample lines. Verify captures look correct before calling add_search.'
const NONE = 'Pattern matched 0 lines — check escaping or try a simpler sub-pattern first.'

// An answer written as indented JSON with the keys of every object sorted;
// numbers compare by value (30 and 30.0 alike).
const J = (value) => ({ json: value })
function assertSortedKeys(value, what) {
  if (Array.isArray(value)) return value.forEach((v) => assertSortedKeys(v, what))
  if (value === null || typeof value !== 'object') return
  const keys = Object.keys(value)
  assert.deepEqual(keys, [...keys].sort(), `${what}: keys in ascending order`)
  for (const k of keys) assertSortedKeys(value[k], what)
}
function assertAnswer(got, expected, what) {
  if (expected.json === undefined) return assert.deepEqual(got, expected, what)
  assert.equal(got.error, undefined, `${what}: ${got.error}`)
  assert.match(got.text, /^\{\n {2}"/, `${what}: indented by two spaces`)
  const parsed = JSON.parse(got.text)
  assert.deepEqual(parsed, expected.json, what)
  assertSortedKeys(parsed, what)
}

// [tool, arguments, expected answer] on the fixture; nothing here changes
// the session, so the table runs the same over both roads.
function readingTable() {
  const row = (line_number, text, captures, named_captures) => ({ captures, line_number, named_captures, text })
  const row5 = row(4, LOG[4], [LOG[4], 'ERROR', 'GET', '30', 'x'], { code: 'x', lvl: 'ERROR', req: 'GET', t: '30' })
  return [
    ['get_tree', {}, { error: 'No session_id and no active context. Call set_context first.' }],
    ['test_regex', { pattern: 'ab(?:cd)', lines: ['abcd', 'xyz'] }, J({
      capture_count: 0, match_count: 1, named_captures: [], pattern: 'ab(?:cd)',
      results: [{ line: 'abcd', matched: true, named: {}, positional: ['abcd'] }, { line: 'xyz', matched: false }],
      tip: SOME, total_lines: 2, warnings: [W1, W2],
    })],
    ['test_regex', { pattern: '(?P<k>\\w+)=(\\d+)?', lines: ['a=', 7] }, J({
      capture_count: 2, match_count: 1, named_captures: ['k'], pattern: '(?P<k>\\w+)=(\\d+)?',
      results: [{ line: 'a=', matched: true, named: { k: 'a' }, positional: ['a=', 'a', null] }],
      tip: ALL, total_lines: 1, warnings: [],
    })],
    ['test_regex', { pattern: '(\\w+=\\S+)+', lines: ['x'] }, J({
      capture_count: 1, match_count: 0, named_captures: [], pattern: '(\\w+=\\S+)+',
      results: [{ line: 'x', matched: false }], tip: NONE, total_lines: 1, warnings: [W3],
    })],
    ['test_regex', { pattern: '(a.b)', lines: ['a\nb'] }, J({
      capture_count: 1, match_count: 0, named_captures: [], pattern: '(a.b)',
      results: [{ line: 'a\nb', matched: false }], tip: NONE, total_lines: 1, warnings: [W4],
    })],
    ['test_regex', { pattern: '', lines: ['q'] }, J({
      capture_count: 0, match_count: 1, named_captures: [], pattern: '',
      results: [{ line: 'q', matched: true, named: {}, positional: [''] }], tip: ALL, total_lines: 1, warnings: [W1],
    })],
    ['test_regex', { pattern: 'a(b', lines: ['ab'] }, { errorMatch: /^Invalid regex pattern: ./ }],
    ['test_regex', { pattern: 'a', lines: [1, 2] }, { error: 'Provide at least one sample line in the \'lines\' array, e.g. {"pattern": "foo", "lines": ["the quick foo jumped"]}' }],
    ['get_results', { session_id: S, node_id: node, offset: 4, limit: 2 }, J({
      has_more: false, limit: 2, next_offset: 5, node_id: node, offset: 4, results: [row5], session_id: S, total: 5,
    })],
    ['get_results', { session_id: S, node_id: node, offset: 9, limit: -5 }, J({
      has_more: false, limit: 50, next_offset: 5, node_id: node, offset: 9, results: [], session_id: S, total: 5,
    })],
    ['get_results', { session_id: S, node_id: node, offset: 1, limit: 0 }, J({
      has_more: true, limit: 0, next_offset: 1, node_id: node, offset: 1, results: [], session_id: S, total: 5,
    })],
    ['get_results', { session_id: S, node_id: 'root' }, { error: "Root is the file-loader — it has no result rows. Use sample_results(node_id='root', contains=['keyword']) to scan the raw log file directly, or call get_results on a child search node." }],
    ['get_results', { session_id: S }, { error: 'Missing node_id' }],
    ['get_unique_values', { session_id: S, node_id: node, capture_ref: '$req', limit: 1 }, J({
      capture_ref: '$req', node_id: node, session_id: S, showing: 1, top_values: [{ count: 3, value: 'GET' }], total_rows: 5, unique_values: 3,
    })],
    ['get_unique_values', { session_id: S, node_id: node, capture_ref: '$nothing' }, J({
      capture_ref: '$nothing', node_id: node, session_id: S, showing: 0, top_values: [], total_rows: 5, unique_values: 0,
    })],
    ['get_unique_values', { session_id: S, node_id: node }, { error: 'Missing capture_ref' }],
    ['get_numeric_stats', { session_id: S, node_id: node, capture_ref: 't' }, J({
      capture_ref: 't', count: 4, max: 30, mean: 17.5, min: 10, node_id: node, p25: 10, p50: 20, p75: 20, p95: 30, p99: 30, session_id: S, stddev: 8.292,
    })],
    // 0x1f, ff, 0x-10 and 1e3 read; x does not.
    ['get_numeric_stats', { session_id: S, node_id: node, capture_ref: '$code' }, J({
      capture_ref: '$code', count: 4, max: 1000, mean: 317.5, min: -16, node_id: node, p25: 31, p50: 255, p75: 255, p95: 1000, p99: 1000, session_id: S, stddev: 407.129,
    })],
    ['get_numeric_stats', { session_id: S, node_id: node, capture_ref: '$lvl' }, { error: `No numeric values found for capture '$lvl' on node '${node}'. Check that the capture contains numeric or hex data.` }],
    ['sample_results', { session_id: S, node_id: 'root', contains: 'ERROR' }, J({
      matched: 2, mode: 'random', node_id: 'root', samples: [{ line_number: 3, text: LOG[2] }, { line_number: 5, text: LOG[4] }],
      session_id: S, source: 'raw_file_scan',
      tip: 'Lines scanned directly from the log file (OR logic — ANY filter substring matches). Note: sample_results on a non-root node uses AND logic (ALL filter terms must match the same line). Use test_regex against these lines to validate a pattern, then add_search(parent_id=\'root\', pattern=...) to create a permanent node. The pattern should NOT include surrounding quote characters from the filter terms.',
      total_results: 2,
    })],
    ['sample_results', { session_id: S, node_id: node, contains: "[GET, 'ERROR']", count: 5 }, J({
      count: 2, matched: 2, mode: 'random', node_id: node,
      samples: [{ line_number: 2, text: LOG[2] }, { line_number: 4, text: LOG[4] }], session_id: S,
      tip: "Lines pre-filtered by your contains terms (AND logic — ALL terms must match the same line). Note: sample_results on node_id='root' uses OR logic instead — different semantics. Pass to test_regex to validate your pattern. For complex filtering, consider the scratch node workflow: create a temporary search node, run it, sample its results, refine your regex, then create the final node.",
      total_results: 5,
    })],
    ['sample_results', { session_id: S, node_id: node, contains: ['error'] }, J({
      matched: 0, mode: 'random', node_id: node, samples: [], session_id: S,
      tip: 'No results matched the contains filter(s) (total in node: 5). Consider broadening your filter or creating a scratch search node.',
      total_results: 5,
    })],
    ['sample_results', { session_id: S, node_id: node, count: 3, mode: 'last' }, { match: /"line_number": 2,[\s\S]*"line_number": 3,[\s\S]*"line_number": 4,/ }],
    ['get_node_stats', { session_id: S, node_id: node }, J({
      enabled: true, extra_patterns: [], node_id: node, on_disk: false, pattern: PATTERN, replacement: '', result_count: 5,
      search_type: 'pcre2', session_id: S, summary: '',
      tip_extra_patterns: 'No extra expressions yet. Use update_node(extra_patterns=[...]) to add them.',
    })],
    ['list_sessions', { session_id: 'ignored' }, J({
      sessions: [{ active: false, file_id: 'FILE', file_path: 'PATH', filename: 'app.log', session_id: S }],
    })],
  ]
}

async function checkTable(call, steps) {
  for (const [name, args, expected] of steps) {
    const got = await call(name, args)
    const what = `${name} ${JSON.stringify(args)}`
    if (expected.errorMatch) {
      assert.match(got.error ?? '', expected.errorMatch, what)
    } else if (expected.match) {
      assert.equal(got.error, undefined, `${what}: ${got.error}`)
      assert.match(got.text ?? got.error, expected.match, what)
    } else if (name === 'list_sessions') {
      // The file id is the open file's; the path is the fixture's.
      const sessions = JSON.parse(got.text).sessions
      assert.deepEqual(sessions.map((s) => ({ ...s, file_id: 'FILE', file_path: 'PATH' })), expected.json.sessions, what)
      assert.equal(sessions[0].file_path, logPath)
    } else {
      assertAnswer(got, expected, what)
    }
  }
}

test('reading tools answer their exact texts over REST', async () => {
  await checkTable(rest, readingTable())
})

test('the reading tools over MCP JSON-RPC with the SDK client', async () => {
  const client = new Client({ name: 'e2e-inspect', version: '1.0.0' })
  await client.connect(new SSEClientTransport(new URL(`http://127.0.0.1:${port}/sse?token=${encodeURIComponent(token)}`)))
  try {
    await checkTable(async (name, args) => {
      const r = await client.callTool({ name, arguments: args })
      return r.isError ? { error: r.content[0].text } : { text: r.content[0].text }
    }, readingTable())
  } finally {
    await client.close()
  }
})

test('get_tree in its compact and full forms', async () => {
  const long = 'x'.repeat(79) + 'éé'
  const id = (await json('add_search', { session_id: S, parent_id: node, pattern: long })).node_id
  try {
    const compact = await json('get_tree', { session_id: S, compact: 'false' })
    assert.equal(compact.compact, true)
    assert.equal(compact.filename, 'app.log')
    assert.equal(compact.file_path, logPath)
    assert.equal(compact.root_id, 'root')
    const byId = Object.fromEntries(compact.nodes.map((n) => [n.id, n]))
    assert.deepEqual(byId.root, { children: [node], id: 'root', node_kind: 'search', parent_id: null, pattern: '', result_count: 0, state: byId.root.state, summary: 'Root File' })
    assert.deepEqual(byId[id], { children: [], id, node_kind: 'search', parent_id: node, pattern: 'x'.repeat(79) + 'é…', result_count: 0, state: 'idle', summary: '' })
    assert.deepEqual(byId[node].children, [id])
    assert.equal(byId[node].result_count, 5)
    assert.equal(byId[node].state, 'success')
    const full = await json('get_tree', { session_id: S, compact: false })
    const f = full.nodes.find((n) => n.id === id)
    assert.equal(f.pattern, long)
    assert.deepEqual([f.enabled, f.results_on_disk, f.search_type], [true, false, 'pcre2'])
  } finally {
    assert.deepEqual(await rest('delete_node', { session_id: S, node_id: id }), { text: `Deleted node '${id}' and 0 descendant node(s).` })
  }
})

test('markers added, listed, updated and deleted, seen by the interface', async () => {
  const events = app.events()
  await events.ready
  const added = await json('add_marker', { session_id: S, node_id: node, line_index: 1, description: 'slow' })
  const id = added.marker_id
  assert.match(id, /^mk_\d+$/)
  assert.deepEqual(added, {
    description: 'slow', line_index: 1, marker_id: id, node_id: node,
    message: `Marker 'slow' added to node '${node}' at result line 1. Visible in the Marker Table panel. Reference in report templates as {{report:marker ${id}}}.`,
  })
  assert.deepEqual((await events.next((e) => e.event === 'session://markers-changed')).payload, S)
  for (const [name, args, expected] of [
    ['add_marker', `{"session_id": "${S}", "node_id": "${node}", "line_index": 5.0}`, { error: 'Missing line_index' }],
    ['add_marker', { session_id: S, node_id: node, line_index: -1 }, { error: 'Missing line_index' }],
    ['add_marker', { session_id: S, node_id: node, line_index: '5' }, { error: 'Missing line_index' }],
    ['add_marker', { session_id: S, node_id: 'nope', line_index: 1 }, { error: "Node 'nope' not found" }],
    ['list_markers', { session_id: S }, J({ count: 1, markers: [{ description: 'slow', id, line_index: 1, node_id: node }] })],
    ['update_marker', { session_id: S, marker_id: id }, { error: 'Missing description' }],
    ['update_marker', { session_id: S, marker_id: id, description: '' }, J({ description: '', marker_id: id, message: 'Marker updated.' })],
    ['list_markers', { session_id: S }, J({ count: 1, markers: [{ description: '', id, line_index: 1, node_id: node }] })],
    ['delete_marker', { session_id: S, marker_id: 'mk_0' }, { error: "Marker 'mk_0' not found" }],
    ['delete_marker', { session_id: S, marker_id: id }, J({ message: `Marker '${id}' deleted.` })],
    ['list_markers', { session_id: S }, J({ count: 0, markers: [] })],
  ])
    assertAnswer(await rest(name, args), expected, `${name} ${JSON.stringify(args)}`)
  // One event per change (add, update, delete), none for failures, and no tree change.
  const markerEvents = () => events.frames.filter((e) => e.event === 'session://markers-changed').length
  await until(() => markerEvents() >= 3, 'three marker events', 30000)
  await new Promise((r) => setTimeout(r, 200))
  assert.equal(events.frames.filter((e) => e.event === 'session://markers-changed').length, 3)
  assert.equal(events.frames.filter((e) => e.event === 'mcp://tree-changed').length, 0)
  assert.deepEqual(await app.call('ra_get_markers', { sessionId: S }), [])
  events.close()
})

test('a table view set by an agent orders the pages', async () => {
  for (const [name, args, expected] of [
    ['set_table_sort', { session_id: S, node_id: node, column: 't' }, { error: 'Node is not in table view — call set_table_columns first' }],
    ['set_table_columns', { session_id: S, node_id: node, columns: [] }, { error: 'columns must not be empty' }],
    ['set_table_columns', { session_id: S, node_id: node, columns: ['t'] }, { error: 'columns[0]: missing capture_ref' }],
    ['set_table_columns', { session_id: S, node_id: node, columns: [{ capture_ref: '$t', sort_type: '' }] },
      { error: "columns[0]: unknown sort_type '' (string|decimal|float|hex|binary|scientific)" }],
    ['set_table_columns', { session_id: S, node_id: node, columns: [{ captureRef: ' $t ', sort_type: ' DECIMAL ' }, { capture_ref: '$$req', sort_type: 'string' }] },
      J({ message: 'Table view set. Run the node (run_search) if it has no results yet; get_results then returns rows in table order. Use set_table_sort to sort.', node_id: node, session_id: S })],
    ['set_table_sort', { session_id: S, node_id: node, column: 'nope' }, { error: "No column 'nope'. Columns: t, req" }],
    ['set_table_sort', { session_id: S, node_id: node, column: '$req' },
      J({ descending: false, message: "Sorted as TEXT (column has no sort_type) — '9' orders after '10'. Give the column a sort_type via set_table_columns for numeric order.", node_id: node, session_id: S, sort_column: 'req', sort_type: null })],
    ['set_table_sort', { session_id: S, node_id: node, column: 't', descending: true },
      J({ descending: true, message: 'Sorted; get_results now pages in this order.', node_id: node, session_id: S, sort_column: 't', sort_type: 'decimal' })],
  ])
    assertAnswer(await rest(name, args), expected, `${name} ${JSON.stringify(args)}`)
  const page = await json('get_results', { session_id: S, node_id: node, limit: 2 })
  assert.deepEqual(page.results.map((r) => r.line_number), [4, 1])
  const config = (await app.call('ra_get_tree', { sessionId: S })).find((n) => n.id === node).tableConfig
  assert.equal(config.tableName, 'Table')
  assert.deepEqual(config.columns.map((c) => [c.header, c.captureRef, c.sortType ?? null]), [['t', '$t', 'decimal'], ['req', '$$req', null]])
  assertAnswer(await rest('set_table_sort', { session_id: S, node_id: node, column: 7, descending: true }),
    J({ descending: true, message: 'Sort cleared; get_results returns storage order.', node_id: node, session_id: S, sort_column: null, sort_type: null }))
  assert.deepEqual((await json('get_results', { session_id: S, node_id: node, limit: 2 })).results.map((r) => r.line_number), [0, 1])
})

test('a selection made through the interface is what get_selected_node and get_selected_capture answer', async () => {
  const noNode = 'No node is currently selected in the Sablemoor UI. Ask the user to click a node in the Regex Hierarchy panel first, or use get_tree to list available nodes and call set_context to set the session, then reference a node by its ID.'
  const noCapture = "No capture group is currently focused in the Transformation Actions panel. Ask the user to click a capture group row (e.g. '$3 (addr)') in the Transformation Actions panel first."
  assert.deepEqual(await rest('get_selected_node', {}), { error: noNode })
  assert.deepEqual(await rest('get_selected_capture', {}), { error: noCapture })
  await app.call('mcp_set_selected_capture', { captureRef: '$req' })
  assert.deepEqual(await rest('get_selected_capture', {}), { error: 'No active session. Call set_context first.' })
  await json('set_context', { session_id: S })
  assert.deepEqual(await rest('get_selected_capture', {}), { error: 'No node selected. Click a node in the Regex Hierarchy panel first.' })
  assert.deepEqual(await rest('get_selected_node', {}), { error: noNode }, 'an active session alone is no selection')

  await app.call('mcp_set_selected_node', { sessionId: S, nodeId: node })
  const selected = await json('get_selected_node', { session_id: 'ignored' })
  assert.deepEqual(Object.keys(selected), ['capture_max', 'capture_tip', 'children', 'node_id', 'node_kind', 'parent_id', 'pattern', 'result_count', 'session_id', 'summary', 'tip'])
  assert.deepEqual({ ...selected, capture_max: undefined }, {
    capture_max: undefined,
    capture_tip: 'Named captures from capture_max can be used as capture_ref in add_transformation (prefix with $ or use numeric index).',
    children: [], node_id: node, node_kind: 'search', parent_id: 'root', pattern: PATTERN, result_count: 5, session_id: S, summary: '',
    tip: 'Use this node_id with add_search (as parent_id), add_transformation, set_replacement, or add_chart.',
  })
  const capture = await json('get_selected_capture', {})
  assert.deepEqual(capture, {
    capture_ref: '$req', example_value: selected.capture_max.req ?? null, node_id: node, session_id: S,
    tip: 'Use capture_ref "$req" in add_transformation to act on this capture. For duplicate: add duplicate on "req", then transforms on "req.1".',
  })
  assert.equal(capture.example_value, 'POST', 'the longest value captured for req')

  // The agent deletes the selected node: the node tool says so, the capture tool still answers.
  const gone = (await json('add_search', { session_id: S, parent_id: 'root', pattern: 'q' })).node_id
  await app.call('mcp_set_selected_node', { sessionId: S, nodeId: gone })
  await rest('delete_node', { session_id: S, node_id: gone })
  assert.deepEqual(await rest('get_selected_node', {}), { error: `Node '${gone}' not found in session '${S}'` })
  assert.equal((await json('get_selected_capture', {})).example_value, null)
})

test('a node whose rows were spilled to disk is paged and sampled from the spill store; the log scan draws the same lines every time', async () => {
  const path = join(app.home, 'ten.log')
  writeFileSync(path, Array.from({ length: 10 }, (_, i) => `ERROR n=${i}`).join('\n'))
  const { fileId } = await app.call('open_file', { path })
  const sid = await app.call('ra_create_session', { fileId })
  const id = await app.call('ra_add_node', { sessionId: sid, parentId: 'root', pattern: 'n=(\\d)', replacement: '', searchType: 'pcre2' })
  const { mkdirSync } = await import('node:fs')
  mkdirSync(join(app.home, 'spill'), { recursive: true })
  await app.call('ra_run', { sessionId: sid, nodeId: 'root', spillEnabled: true, spillThreshold: 1, spillDir: join(app.home, 'spill') })
  const tree = await json('get_tree', { session_id: sid, compact: false })
  assert.equal(tree.nodes.find((n) => n.id === id).results_on_disk, true)

  const lines = (answer) => answer.samples.map((s) => [s.line_number, s.text])
  const sample = await json('sample_results', { session_id: sid, node_id: id, count: 3 })
  assert.deepEqual(lines(sample), [[0, 'ERROR n=0'], [3, 'ERROR n=3'], [6, 'ERROR n=6']])
  assert.deepEqual([sample.count, sample.matched, sample.total_results], [3, 10, 10])
  assert.deepEqual(lines(await json('sample_results', { session_id: sid, node_id: id, contains: 'n=9' })), [[9, 'ERROR n=9']])
  const page = await json('get_results', { session_id: sid, node_id: id, offset: 8 })
  assert.deepEqual(page.results.map((r) => r.text), ['ERROR n=8', 'ERROR n=9'])
  assert.equal(page.total, 10)
  assert.deepEqual(await rest('get_unique_values', { session_id: sid, node_id: id, capture_ref: '$nothing' }), {
    error: `Node '${id}' results are stored on disk (too large to scan directly). Create a scratch search node under '${id}' with a filter pattern, run it, then call get_unique_values on the scratch node instead.`,
  })
  const stats = await json('get_node_stats', { session_id: sid, node_id: id })
  assert.deepEqual([stats.on_disk, stats.result_count], [true, 0])

  // Ten matching lines, three drawn: the 1st, 3rd and 8th, on every call.
  for (const mode of ['random', 'anything']) {
    const scan = await json('sample_results', { session_id: sid, node_id: 'root', contains: ['ERROR'], count: 3, mode })
    assert.deepEqual(lines(scan), [[1, 'ERROR n=0'], [3, 'ERROR n=2'], [8, 'ERROR n=7']])
    assert.deepEqual([scan.matched, scan.total_results, scan.mode], [3, 10, mode])
  }
  const root = await json('sample_results', { session_id: sid, node_id: 'root' })
  assert.equal(root.tip, `Root has no direct results — it is the file loader. To peek at file contents, call sample_results with contains=['keyword'] on any of these existing child nodes: ["${id}"]. The contains filter searches within that node's results.`)
})

test('the log scan skips a line that is not UTF-8 text and keeps counting lines past it', async () => {
  const path = join(app.home, 'mixed.log')
  writeFileSync(path, Buffer.concat([Buffer.from('ERROR a\n'), Buffer.from([0xff, 0x45, 0x52, 0x52, 0x4f, 0x52, 0x0a]), Buffer.from('\nERROR c')]))
  const { fileId } = await app.call('open_file', { path })
  const sid = await app.call('ra_create_session', { fileId })
  const scan = await json('sample_results', { session_id: sid, node_id: 'root', contains: 'ERROR' })
  assert.deepEqual(scan.samples, [{ line_number: 1, text: 'ERROR a' }, { line_number: 4, text: 'ERROR c' }])
  assert.equal(scan.total_results, 2)
  const all = await json('sample_results', { session_id: sid, node_id: 'root', contains: '  ', mode: 'first' })
  assert.deepEqual(all.samples.map((s) => s.line_number), [1, 3, 4], 'a blank filter matches every line, the empty one too')
})
