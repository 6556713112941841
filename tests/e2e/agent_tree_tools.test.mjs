// The agent tools that edit a session's tree and run it, against a real
// process: one table of calls with their exact answers, sent once over the
// REST tool route and once over MCP JSON-RPC with the official SDK client;
// a three-level tree built by an agent gives the rows of the same tree
// built through the interface's commands; an interface edit made while an
// agent run goes on is kept.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createRequire } from 'node:module'
import { join } from 'node:path'
import { repoRoot, startWithAgentServer, until } from './harness.mjs'

const require = createRequire(join(repoRoot, 'ui', 'package.json'))
const { Client } = require('@modelcontextprotocol/sdk/client/index.js')
const { SSEClientTransport } = require('@modelcontextprotocol/sdk/client/sse.js')

const UUID = '[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}'
const VALID_TYPES = 'foregroundColor, backgroundColor, replace, toUpper, toLower, trim, prefix, postfix, insert, subStr, padLeft, padRight, split, dec2Hex, hex2Dec, dec2Bin, bin2Dec, hex2Bin, bin2Hex, oct2Dec, dec2Oct, hexToFloat, floatToHex, leftShift, rightShift, bitwiseAnd, bitwiseOr, bitwiseNot, bitField, signExtend, popcount, swapEndian, abs, numberFormat, mathExpr, timeDelta, runningSum, runningMin, runningMax, cyclesToTime, parity, assignLocalVar, assignGlobalVar, macro, resetToMatch, duplicate, compareSelect, lookup'
const REPLACEMENT_HELP = "Supported: $0 (whole match), $1..$N (positional), $name (named group from pattern), $a.N / $a.name / $b.N / $b.name (scoped: a=primary, b=extras[0], …), $N.M / $name.M (duplicate-slot M). Use $$ for a literal '$'. There is no $line / $file / $ts token."

let app
let token
let port

before(async () => {
  ;({ app, port, token } = await startWithAgentServer())
})

after(async () => {
  await app.stop()
})

// One tool call over the REST route: { status, body }.
async function rest(name, args) {
  const res = await fetch(`http://127.0.0.1:${port}/tools/${name}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(args),
  })
  return { status: res.status, body: await res.json() }
}

// The answer of a call, the same whichever road it took: { error } or { text }.
const viaRest = async (name, args) => {
  const { status, body } = await rest(name, args)
  if (status === 400) return { error: body.error }
  assert.equal(status, 200)
  return { text: Object.keys(body).length === 1 && typeof body.result === 'string' ? body.result : JSON.stringify(body, null, 2) }
}

async function sdkClient() {
  const client = new Client({ name: 'e2e-tree', version: '1.0.0' })
  await client.connect(new SSEClientTransport(new URL(`http://127.0.0.1:${port}/sse?token=${encodeURIComponent(token)}`)))
  const call = async (name, args) => {
    const r = await client.callTool({ name, arguments: args })
    return r.isError ? { error: r.content[0].text } : { text: r.content[0].text }
  }
  return { client, call }
}

const agentCall = async (name, args) => {
  const got = await viaRest(name, args)
  if (got.error !== undefined) throw new Error(`${name}: ${got.error}`)
  return got.text
}
const agentJson = async (name, args) => JSON.parse(await agentCall(name, args))

async function newSession(lines) {
  const { fileId } = await app.call('open_memory_buffer', { sourceLabel: 'Pasted text', content: lines.join('\n') + '\n' })
  return app.call('ra_create_session', { fileId })
}

async function waitForRun(sessionId, runId) {
  let status
  const end = Date.now() + 20000
  for (;;) {
    status = await agentJson('get_run_status', { run_id: runId })
    if (status.status !== 'running') return status
    if (Date.now() > end) throw new Error(`run ${runId} still running`)
    await new Promise((r) => setTimeout(r, 20))
  }
}

const nodeOf = async (sessionId, id) => (await app.call('ra_get_tree', { sessionId })).find((n) => n.id === id)

// [tool, arguments, expected]: expected is { error }, { text }, or { match }
// (a regular expression for answers that carry a fresh id). `S` in the
// arguments is replaced by the table's session id.
function table(S) {
  const nothing = 'Nothing to update — provide at least one of: pattern, replacement, summary, search_type, extra_patterns, extra_replacements, range, window'
  return [
    ['get_run_status', { run_id: 7 }, { error: 'Missing run_id' }],
    ['get_run_status', { run_id: 'nope' }, { error: "Run 'nope' not found" }],
    ['delete_node', { session_id: 'ra_gone', node_id: 'root' }, { error: 'Cannot delete the root node.' }],
    ['add_transformation', { session_id: S, node_id: 'root', action_type: 'crc', capture_ref: '1' },
      { error: `Unknown action_type 'crc'. Valid types: ${VALID_TYPES}` }],
    ['add_transformation', { session_id: 'ra_gone', node_id: 'x', action_type: 'BitField', capture_ref: '1' },
      { error: `Unknown action_type 'BitField'. Valid types: ${VALID_TYPES}` }],
    ['add_search', { session_id: 'ra_gone', parent_id: 'root', pattern: '(\\d+)', replacement: '<$2 $x $$ $1 $x>' },
      { error: `Replacement template contains unknown token(s): $2, $x. ${REPLACEMENT_HELP}` }],
    ['add_search', { session_id: S, parent_id: 'root', pattern: 'a', extra_replacements: [7, '$b.1'] },
      { error: 'extra_replacements[0] contains unknown token(s): $b.1. See `replacement` validation message for supported forms.' }],
    ['add_search', { session_id: S, pattern: 'a' }, { error: 'Missing parent_id' }],
    ['add_search', { session_id: S, parent_id: 'nope', pattern: 'a' }, { error: "Parent node 'nope' not found" }],
    ['add_search', { session_id: S, parent_id: 'root', pattern: 'l(?P<n>\\d)', summary: 'lines', search_type: 'ripgrep',
      extra_patterns: ['x', 5, null, 'y'], range: { start_line: -5, end_line: 20 } },
    { text: JSON.stringify({ message: 'Search node created. Call run_search to execute.', node_id: 'node_1', parent_id: 'root', session_id: S }, null, 2) }],
    ['update_node', { session_id: S, node_id: 'node_1' }, { error: nothing }],
    ['update_node', { session_id: S, node_id: 'node_1', pattern: 5 }, { error: nothing }],
    ['update_node', { session_id: S, node_id: 'node_1', pattern: 'changed', window: { end_token: 'END' } },
      { error: "window object missing required field 'start_token'. Pass {window: null} to clear instead." }],
    ['update_node', { session_id: S, node_id: 'node_1', pattern: 'changed', replacement: '$zz' },
      { error: "replacement contains unknown token(s): $zz. See add_search's replacement docs for supported forms." }],
    ['update_node', { session_id: S, node_id: 'node_1', window: { start_token: 'BEGIN' }, pattern: 'l(?P<n>\\d)', replacement: '$n' },
      { text: "Node 'node_1' updated: pattern, replacement, window. Re-run the node to apply changes." }],
    ['update_node', { session_id: S, node_id: 'nope', pattern: 'x' }, { error: "Node 'nope' not found" }],
    ['update_node', { session_id: 'ra_gone', node_id: 'node_1', pattern: 'x' }, { error: "Session 'ra_gone' not found" }],
    ['set_node_range', { session_id: S, node_id: 'node_1', clear: 'true', start_line: 5 },
      { text: "Range constraint updated for node 'node_1'. Re-run to apply." }],
    ['set_node_window', { session_id: S, node_id: 'nope' }, { error: "Node 'nope' not found" }],
    ['set_node_window', { session_id: S, node_id: 'node_1' }, { error: 'Missing start_token (or pass clear: true to remove window)' }],
    ['set_node_window', { session_id: S, node_id: 'node_1', clear: true },
      { text: "Window constraint updated for node 'node_1'. Re-run to apply." }],
    ['set_node_context', { session_id: S, node_id: 'node_1', lines_after: 2 },
      { text: "Context expansion updated for node 'node_1'. Re-run to apply." }],
    ['add_transformation', { session_id: S, node_id: 'node_1', action_type: 'bitSelect', capture_ref: '$n', params: { start: 4, length: 4 } },
      { match: new RegExp(`^Transformation 'bitSelect' added to node 'node_1' targeting capture group 1 \\(resolved from '\\$n'\\), action id=${UUID}\\. IMPORTANT: You must call run_search on node 'node_1' for the transformation to be applied to the results\\.$`) }],
    ['add_transformation', { session_id: S, node_id: 'node_1', action_type: 'prefix', capture_ref: '$missing' },
      { match: /^Transformation 'prefix' added to node 'node_1' targeting capture group missing \(resolved from '\$missing'\)/ }],
    ['move_transformation', { session_id: S, node_id: 'node_1', action_id: 'zzz', direction: 'Up' },
      { error: "Action 'zzz' not found on node 'node_1'" }],
    ['move_transformation', { session_id: S, node_id: 'node_1', action_id: 'zzz' }, { error: 'Missing direction ("up" or "down")' }],
    ['edit_transformation', { session_id: S, node_id: 'node_1' }, { error: 'Missing action_id' }],
    ['remove_transformation', { session_id: S, node_id: 'node_1', action_id: 'zzz' }, { error: "Action 'zzz' not found on node 'node_1'" }],
    ['enable_node', { session_id: S, node_id: 'node_1', enabled: 'true' },
      { error: "Missing 'enabled' boolean (true to enable, false to disable)" }],
    ['enable_node', { session_id: S, node_id: 'root', enabled: false },
      { text: "Node 'root' disabled. Disabled nodes are skipped on the next run of the PARENT — call run_search on the parent (or run_all_nodes) to take effect. Running the disabled node itself is a no-op." }],
    ['enable_node', { session_id: S, node_id: 'root', enabled: true }, { match: /^Node 'root' enabled\. / }],
    ['focus_node', { session_id: S, node_id: 'node_1', line_index: 0 },
      { text: "Focused Sablemoor UI on node 'node_1', scrolling to result line 1." }],
    ['focus_node', { session_id: S, node_id: 'node_1', line_index: -1 }, { text: "Focused Sablemoor UI on node 'node_1'." }],
    ['clone_node', { session_id: S, node_id: 'root', target_parent_id: 'root' }, { error: 'Cannot copy root node' }],
    ['clone_node', { session_id: S, node_id: 'node_1', target_parent_id: 'nope' }, { error: "Target parent node 'nope' not found" }],
    ['clone_node', { session_id: S, node_id: 'node_1', target_parent_id: 'root', new_summary: 'copy' },
      { text: "Node 'node_1' cloned under 'root'. New root node_id: 'node_2'. The clone is in Idle state — call run_search on 'node_2' to populate results. When you are done experimenting with the scratch copy, use delete_node to remove it." }],
    // The copy took node_2 and its two actions act_3 and act_4.
    ['add_search', { session_id: S, parent_id: 'node_2', pattern: 'x' }, { match: /"node_id": "node_5"/ }],
    ['delete_node', { session_id: S, node_id: 'node_2' }, { text: "Deleted node 'node_2' and 1 descendant node(s)." }],
    ['delete_node', { session_id: S, node_id: 'node_2' }, { error: "Node 'node_2' not found" }],
    ['run_search', { session_id: S, node_id: 5 }, { error: 'Missing node_id' }],
    ['run_search', { session_id: 'ra_gone', node_id: 'root' }, { error: "Session 'ra_gone' not found" }],
  ]
}

async function checkTable(call, S) {
  for (const [name, args, expected] of table(S)) {
    const got = await call(name, args)
    const what = `${name} ${JSON.stringify(args)}`
    if (expected.match) {
      assert.equal(got.error, undefined, `${what}: ${got.error}`)
      assert.match(got.text, expected.match, what)
    } else {
      assert.deepEqual(got, expected, what)
    }
  }
}

test('tool calls answer their exact texts over REST, and change the tree as they say', async () => {
  const S = await newSession(['l1', 'l2'])
  const events = app.events()
  await events.ready
  await checkTable(viaRest, S)

  const node = await nodeOf(S, 'node_1')
  assert.equal(node.searchPattern, 'l(?P<n>\\d)')
  assert.equal(node.replacePattern, '$n', 'the refused updates changed nothing')
  assert.equal(node.searchType, 'pcre2')
  assert.deepEqual(node.extraPatterns, ['x', 'y'])
  assert.equal(node.mcpCreated, true)
  assert.equal(node.summary, 'lines')
  assert.deepEqual(node.range, { startLine: 5 }, 'clear given as a text does not clear')
  assert.equal(node.window, undefined)
  assert.deepEqual(node.context, { separator: '', linesBefore: 0, linesAfter: 2, concatenate: false })
  assert.deepEqual(node.mappingActions.map((a) => [a.captureGroup, a.captureRef, a.actionType, a.params]),
    [[1, '1', 'bitField', { amount: 7, start: 4 }], [0, 'missing', 'prefix', {}]])
  assert.deepEqual((await app.call('ra_get_tree', { sessionId: S })).map((n) => n.id).sort(), ['node_1', 'root'])

  const focus = await events.next((e) => e.event === 'mcp://focus-node')
  assert.deepEqual(focus.payload, { line_index: 0, node_id: 'node_1', session_id: S })
  await events.next((e) => e.event === 'mcp://focus-node' && e.payload.line_index === null)
  assert.deepEqual((await events.next((e) => e.event === 'mcp://tree-changed')).payload, S)
  events.close()
})

test('the same table over MCP JSON-RPC with the SDK client', async () => {
  const S = await newSession(['l1', 'l2'])
  const { client, call } = await sdkClient()
  try {
    await checkTable(call, S)
  } finally {
    await client.close()
  }
})

test('actions edited, moved and removed; a deleted node takes its markers along', async () => {
  const S = await newSession(['a=12 b=ff'])
  const made = await agentJson('add_search', { session_id: S, parent_id: 'root', pattern: 'a=(?P<a>\\d+) b=(?P<b>\\w+)' })
  const id = made.node_id
  const ids = []
  for (const [type, ref, params] of [['bitField', '$b', { start: 2, length: 3, inputBase: 'hex' }], ['padLeft', '$a', { amount: 6 }], ['lookup', 'a', {}]]) {
    const text = await agentCall('add_transformation', { session_id: S, node_id: id, action_type: type, capture_ref: ref, params })
    ids.push(new RegExp(`action id=(${UUID})\\.`).exec(text)[1])
  }
  // Only the given keys change: start, amount, the pad text and the lookup fallback stay.
  for (const [actionId, params] of [[ids[0], { outputBase: 'dec' }], [ids[1], { amount: 8 }], [ids[2], { table: 'k=v' }]])
    assert.equal(await agentCall('edit_transformation', { session_id: S, node_id: id, action_id: actionId, params }),
      `Action '${actionId}' on node '${id}' updated. Re-run the node to apply.`)
  assert.equal(await agentCall('edit_transformation', { session_id: S, node_id: id, action_id: ids[0], params: { length: 1 } }),
    `Action '${ids[0]}' on node '${id}' updated. Re-run the node to apply.`)
  const actions = (await nodeOf(S, id)).mappingActions
  assert.deepEqual(actions.map((a) => a.params), [
    { amount: 2, start: 2, inputBase: 'hex', outputBase: 'dec' },
    { text: ' ', amount: 8 },
    { text: 'k=v', format: 'passthrough' },
  ])
  assert.deepEqual(actions.map((a) => a.captureRef), ['2', '1', '1'])

  const listed = await agentJson('list_transformations', { session_id: S, node_id: id })
  assert.equal(listed.action_count, 3)
  assert.equal(listed.note, 'Actions execute in index order (0 first). Output of each action feeds the next.')
  assert.deepEqual(listed.actions[1], {
    action_id: ids[1], action_type: 'padLeft', capture_ref: '1', index: 1,
    params: { amount: 8, bit_width: null, color: null, expression: ' ', find: null, format: null, replace: null, text: ' ' },
  })

  for (const [args, expected] of [
    [{ action_id: ids[0], direction: 'up' }, { error: `Action '${ids[0]}' is already at the top.` }],
    [{ action_id: ids[2], direction: 'down' }, { error: `Action '${ids[2]}' is already at the bottom.` }],
    [{ action_id: ids[0], direction: 'Up' }, { error: `Invalid direction 'Up'. Use "up" or "down".` }],
    [{ action_id: ids[0], direction: 'down' }, { text: `Action '${ids[0]}' moved down to index 1. Re-run the node to apply.` }],
  ])
    assert.deepEqual(await viaRest('move_transformation', { session_id: S, node_id: id, ...args }), expected)
  assert.equal(await agentCall('remove_transformation', { session_id: S, node_id: id, action_id: ids[1] }),
    `Action '${ids[1]}' (PadLeft) removed from node '${id}'. Re-run to apply.`)
  assert.deepEqual((await agentJson('list_transformations', { session_id: S, node_id: id })).actions.map((a) => [a.index, a.action_id]),
    [[0, ids[0]], [1, ids[2]]])

  // Markers on a deleted node go with it, as with the interface's delete.
  await app.call('ra_add_marker', { sessionId: S, nodeId: id, lineIndex: 0, description: 'gone' })
  await app.call('ra_add_marker', { sessionId: S, nodeId: 'root', lineIndex: 0, description: 'kept' })
  assert.equal(await agentCall('delete_node', { session_id: S, node_id: id }), `Deleted node '${id}' and 0 descendant node(s).`)
  assert.deepEqual((await app.call('ra_get_markers', { sessionId: S })).map((m) => m.description), ['kept'])
})

// A log whose lines carry a level, a hex code and a number.
const LOG = Array.from({ length: 60 }, (_, i) => `${['INFO', 'WARN', 'ERROR'][i % 3]} code=0x${(i * 7).toString(16)} n=${i}`)

const rowsOf = async (sessionId, nodeId) =>
  (await app.call('ra_get_results', { sessionId, nodeId, offset: 0, limit: 1000 })).map((r) => [r.lineNumber, r.displayText, r.captures])

test('a three-level tree built and run by an agent gives the rows of the same tree built through the interface', async () => {
  // Through the interface's commands.
  const ui = await newSession(LOG)
  const add = (parentId, pattern, replacement = '') =>
    app.call('ra_add_node', { sessionId: ui, parentId, pattern, replacement, searchType: 'pcre2' })
  const u1 = await add('root', '(?P<lvl>WARN|ERROR) code=(?P<code>0x[0-9a-f]+)')
  const u2 = await add(u1, 'ERROR code=(?P<code>0x[0-9a-f]+) n=(?P<n>\\d+)', '$code:$n')
  const u3 = await add(u2, '(?P<v>\\w+):(?P<n>\\d+)')
  await app.call('ra_add_action', { sessionId: ui, nodeId: u2, captureGroup: 1, captureRef: '1', actionType: 'hex2Dec', params: {} })
  await app.call('ra_add_action', { sessionId: ui, nodeId: u3, captureGroup: 2, captureRef: '2', actionType: 'padLeft', params: { amount: 4, text: '0' } })
  const uiStats = await app.call('ra_run', { sessionId: ui, nodeId: 'root', parallelEnabled: false })

  // The same tree through the agent tools.
  const ag = await newSession(LOG)
  const search = async (parent_id, pattern, replacement) =>
    (await agentJson('add_search', { session_id: ag, parent_id, pattern, ...(replacement ? { replacement } : {}) })).node_id
  const a1 = await search('root', '(?P<lvl>WARN|ERROR) code=(?P<code>0x[0-9a-f]+)')
  const a2 = await search(a1, 'ERROR code=(?P<code>0x[0-9a-f]+) n=(?P<n>\\d+)', '$code:$n')
  const a3 = await search(a2, '(?P<v>\\w+):(?P<n>\\d+)')
  await agentCall('add_transformation', { session_id: ag, node_id: a2, action_type: 'hex2Dec', capture_ref: '$code' })
  await agentCall('add_transformation', { session_id: ag, node_id: a3, action_type: 'padLeft', capture_ref: 'n', params: { amount: 4, text: '0' } })
  const events = app.events()
  await events.ready
  const started = await agentJson('run_all_nodes', { session_id: ag })
  assert.equal(started.status, 'running')
  assert.equal(started.node_count, 1)
  assert.equal(started.message, 'All nodes running in dependency order. Poll get_run_status with run_id, or wait and call get_tree to see result counts.')
  const done = await waitForRun(ag, started.run_id)
  assert.deepEqual(done, { node_id: 'all', result: { total_results: done.result.total_results }, run_id: started.run_id, session_id: ag, status: 'done' })
  assert.equal(done.result.total_results, uiStats.totalResults)
  assert.deepEqual((await events.next((e) => e.event === 'mcp://run-complete')).payload, { node_id: 'all', session_id: ag })
  events.close()
  assert.match(app.stderr, new RegExp(`\\[MCP\\] run_all_nodes ${started.run_id} complete \\(${ag}, ${uiStats.totalResults} results\\)\\n`))

  for (const [u, a] of [[u1, a1], [u2, a2], [u3, a3]]) {
    const rows = await rowsOf(ag, a)
    assert.ok(rows.length > 0)
    assert.deepEqual(rows, await rowsOf(ui, u))
  }

  // One node again, with its answer, its status and its console line.
  const one = await agentJson('run_search', { session_id: ag, node_id: a2 })
  assert.deepEqual(Object.keys(one), ['message', 'run_id', 'status'])
  assert.equal(one.message, "Poll get_run_status with the run_id until status is 'done'.")
  const status = await waitForRun(ag, one.run_id)
  assert.equal(status.status, 'done')
  assert.deepEqual(Object.keys(status.result).sort(), ['cancelled', 'elapsed_ms', 'total_results'])
  assert.equal(status.result.total_results, 40)
  assert.equal(status.result.cancelled, false)
  assert.equal(status.note, undefined)
  assert.match(app.stderr, new RegExp(`\\[MCP\\] run ${one.run_id} complete \\(${ag}/${a2}\\)\\n`))

  const root = await agentJson('run_search', { session_id: ag, node_id: 'root' })
  assert.match(root.message, /^Poll get_run_status with the run_id until status is 'done'\. NOTE: You ran the root file-loader node\./)
  const rootStatus = await waitForRun(ag, root.run_id)
  assert.equal(rootStatus.note, 'Root is the file-loader — total_results is the aggregate count across all child nodes. Root itself has no samplable results; call sample_results on a child node (e.g. from get_tree children list).')

  const missing = await agentJson('run_search', { session_id: ag, node_id: 'node_99' })
  const failed = await waitForRun(ag, missing.run_id)
  assert.deepEqual(failed, { error: "Node 'node_99' not found", node_id: 'node_99', run_id: missing.run_id, session_id: ag, status: 'failed' })

  const empty = await newSession(['x'])
  assert.deepEqual(await agentJson('run_all_nodes', { session_id: empty }), { message: 'No search nodes to run (tree is empty).', runs: [] })
})

test('an edit made through the interface while an agent run goes on is kept, and a second run is refused meanwhile', async () => {
  // Enough matching lines that the run is still going when the interface
  // edits the tree (the run takes hundreds of milliseconds, the edit a few).
  // A run that ended before the edit proves nothing, so that case is tried
  // again on a log twice as long.
  for (let lines = 800000, attempt = 0; ; lines *= 2, attempt++) {
    const big = Array.from({ length: lines }, (_, i) => `row ${i} ab end`)
    const S = await newSession(big)
    const id = (await agentJson('add_search', { session_id: S, parent_id: 'root', pattern: 'row (\\d+) ab' })).node_id
    const started = await agentJson('run_search', { session_id: S, node_id: 'root' })
    const second = await viaRest('run_search', { session_id: S, node_id: 'root' })
    await app.call('ra_update_node', { sessionId: S, nodeId: id, pattern: 'row (\\d+) ab', replacement: '', searchType: 'pcre2', summary: 'edited while running' })
    const during = await agentJson('get_run_status', { run_id: started.run_id })
    if (during.status !== 'running' && attempt < 2) {
      await waitForRun(S, started.run_id)
      await app.call('ra_remove_session', { sessionId: S })
      continue
    }
    assert.equal(during.status, 'running', 'the edit came while the run went on')
    assert.match(second.error, /^File buffer not available for '.+' \(another run may be active, or the file was closed\)\.$/)
    assert.equal((await waitForRun(S, started.run_id)).status, 'done')
    const node = await nodeOf(S, id)
    assert.equal(node.summary, 'edited while running', 'the interface edit is kept')
    assert.equal(node.resultCount, lines, 'the run outputs were installed')
    assert.equal(node.state, 'success')
    break
  }
})

test('the interface cancel stops an agent run, which ends done with cancelled set; a removed session still gets its outcome', async () => {
  const big = Array.from({ length: 800000 }, (_, i) => `row ${i} ab end`)
  const S = await newSession(big)
  await agentJson('add_search', { session_id: S, parent_id: 'root', pattern: 'row (\\d+) ab' })
  const started = await agentJson('run_search', { session_id: S, node_id: 'root' })
  await app.call('ra_cancel_run', { sessionId: S })
  const status = await waitForRun(S, started.run_id)
  assert.equal(status.status, 'done')
  assert.equal(status.result.cancelled, true)

  const events = app.events()
  await events.ready
  const again = await agentJson('run_search', { session_id: S, node_id: 'root' })
  await app.call('ra_remove_session', { sessionId: S })
  const gone = await waitForRun(S, again.run_id)
  assert.equal(gone.status, 'done')
  assert.equal(gone.session_id, S)
  const order = []
  await events.next((e) => e.event === 'mcp://run-complete' && e.payload.session_id === S)
  for (const e of events.frames) if (['mcp://tree-changed', 'mcp://run-complete'].includes(e.event)) order.push(e.event)
  assert.deepEqual(order.slice(-2), ['mcp://tree-changed', 'mcp://run-complete'])
  events.close()
  assert.deepEqual(await viaRest('get_tree', { session_id: S }), { error: `Session '${S}' not found` }, 'the session is not recreated')
})
