// The agent server spoken to by the official MCP SDK client over its SSE
// transport: the initialize handshake, the tool list, tool calls and an
// unknown method, a ping and notifications (never answered), once with the
// token in the Authorization header and once with the token only in the
// /sse query (the announced endpoint carries it); the initialize exchange as
// curl sees it on the stream; and the OpenAPI document read by a validator.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { createRequire } from 'node:module'
import { join } from 'node:path'
import { freePort, repoRoot, startSablemoor, until } from './harness.mjs'

const require = createRequire(join(repoRoot, 'ui', 'package.json'))
const { Client } = require('@modelcontextprotocol/sdk/client/index.js')
const { SSEClientTransport } = require('@modelcontextprotocol/sdk/client/sse.js')
const { EmptyResultSchema } = require('@modelcontextprotocol/sdk/types.js')
const SwaggerParser = require('@apidevtools/swagger-parser')

const TOKEN = 'sdk+token/1'
// The catalogue's names, in the order agents see them.
const TOOLS = [
  'set_context', 'get_context', 'get_selected_node', 'get_selected_capture', 'list_sessions', 'get_tree',
  'get_results', 'set_table_columns', 'set_table_sort', 'get_node_stats', 'sample_results', 'test_regex',
  'get_unique_values', 'get_numeric_stats', 'add_search', 'run_search', 'run_all_nodes', 'get_run_status',
  'add_transformation', 'list_transformations', 'move_transformation', 'edit_transformation',
  'remove_transformation', 'update_node', 'set_node_range', 'set_node_window', 'set_node_context',
  'clone_node', 'delete_node', 'enable_node', 'focus_node', 'add_marker', 'list_markers', 'delete_marker',
  'update_marker', 'set_replacement', 'set_summary', 'add_chart', 'add_graph', 'set_graph_config',
  'list_batch_workspaces', 'add_search_to_batch', 'get_aggregate_results', 'get_chart_data',
  'peek_file_lines', 'wait_until_idle', 'add_report', 'set_template_doc', 'generate_report', 'save_session',
  'load_session',
]

async function exercise(client, errors) {
  assert.deepEqual(client.getServerVersion(), { name: 'tarnvale', version: '2.0.2' })
  assert.deepEqual(client.getServerCapabilities(), { tools: {} })

  const listed = await client.listTools()
  assert.equal(listed.tools.length, 51)
  assert.deepEqual(listed.tools.map((t) => t.name), TOOLS)

  const ctx = await client.callTool({ name: 'get_context', arguments: {} })
  assert.equal(ctx.isError, undefined)
  assert.equal(ctx.content[0].type, 'text')
  assert.equal(ctx.content[0].text, JSON.stringify({
    active_session: null,
    note: 'This context is shared across ALL MCP clients connected to this Sablemoor process. REST callers should pass session_id in each tool body for predictable behaviour; SSE clients can rely on set_context within their session.',
    selected_capture_ref: null,
    selected_node_id: null,
    selected_session_id: null,
  }, null, 2))

  const unknown = await client.callTool({ name: 'no_such_tool', arguments: {} })
  assert.equal(unknown.isError, true)
  assert.equal(unknown.content[0].text, 'Unknown tool: no_such_tool')

  await assert.rejects(client.request({ method: 'resources/list_everything' }, EmptyResultSchema),
    (e) => e.code === -32601 && e.message.includes('Method not found: resources/list_everything'))

  // Alive checks are answered with an empty result; notifications get no
  // answer at all, which the client would report as one for an unknown id.
  assert.deepEqual(await client.ping(), {})
  await client.notification({ method: 'notifications/cancelled', params: { requestId: 12345, reason: 'e2e' } })
  await client.notification({ method: 'notifications/no_such_thing' })
  assert.deepEqual(await client.ping(), {})
  await new Promise((r) => setTimeout(r, 200))
  assert.deepEqual(errors.map(String), [])
}

function watched(client) {
  const errors = []
  client.onerror = (e) => errors.push(e)
  return errors
}

test('the MCP SDK client connects, lists the tools and calls them', async () => {
  const port = await freePort()
  const app = await startSablemoor({ args: ['--mcp', '--port', String(port)], env: { TARNVALE_MCP_TOKEN: TOKEN } })
  try {
    await until(() => app.stderr.includes(`[MCP] server started at http://127.0.0.1:${port}/sse\n`), 'the start line')
    const base = `http://127.0.0.1:${port}`

    const byHeader = new Client({ name: 'e2e', version: '1.0.0' })
    const headerErrors = watched(byHeader)
    await byHeader.connect(new SSEClientTransport(new URL(`${base}/sse`), {
      requestInit: { headers: { Authorization: `Bearer ${TOKEN}` } },
    }))
    try {
      await exercise(byHeader, headerErrors)
    } finally {
      await byHeader.close()
    }

    const byQuery = new Client({ name: 'e2e-query', version: '1.0.0' })
    const queryErrors = watched(byQuery)
    await byQuery.connect(new SSEClientTransport(new URL(`${base}/sse?token=${encodeURIComponent(TOKEN)}`)))
    try {
      await exercise(byQuery, queryErrors)
    } finally {
      await byQuery.close()
    }
  } finally {
    await app.stop()
  }
})

test('the initialize exchange, byte for byte on the stream (curl)', async () => {
  const { spawn, execFileSync } = await import('node:child_process')
  const port = await freePort()
  const app = await startSablemoor({ args: ['--mcp', '--port', String(port)], env: { TARNVALE_MCP_TOKEN: TOKEN } })
  const base = `http://127.0.0.1:${port}`
  const auth = `Authorization: Bearer ${TOKEN}`
  let stream = null
  try {
    await until(() => app.stderr.includes(`[MCP] server started at ${base}/sse\n`), 'the start line')
    stream = spawn('curl', ['-sN', '-H', auth, `${base}/sse`])
    let seen = ''
    stream.stdout.on('data', (d) => (seen += d))
    await until(() => /sessionId=[0-9a-f-]{36}\n\n/.test(seen), 'the endpoint event')
    const endpoint = /data: (\/message\?sessionId=[0-9a-f-]{36})\n\n/.exec(seen)[1]
    const status = execFileSync('curl', ['-s', '-o', '/dev/null', '-w', '%{http_code}', '-H', auth,
      '-H', 'Content-Type: application/json', '--data-binary',
      '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}', `${base}${endpoint}`], { encoding: 'utf8' })
    assert.equal(status, '202')
    const expected = `event: endpoint\ndata: ${endpoint}\n\n` +
      'data: {"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05",' +
      '"serverInfo":{"name":"tarnvale","version":"2.0.2"}}}\n\n'
    await until(() => seen.length >= expected.length, 'the initialize answer')
    assert.equal(seen, expected)
  } finally {
    if (stream) stream.kill()
    await app.stop()
  }
})

test('the OpenAPI document is valid for the version it declares', async () => {
  const port = await freePort()
  const app = await startSablemoor({ args: ['--mcp', '--port', String(port)], env: { TARNVALE_MCP_TOKEN: TOKEN } })
  try {
    await until(() => app.stderr.includes(`[MCP] server started at http://127.0.0.1:${port}/sse\n`), 'the start line')
    const res = await fetch(`http://127.0.0.1:${port}/openapi.json`, { headers: { Authorization: `Bearer ${TOKEN}` } })
    assert.equal(res.status, 200)
    const doc = await res.json()
    assert.equal(doc.openapi, '3.0.0')
    assert.equal(Object.keys(doc.paths).length, 51)
    // The validator takes the document apart in place: it gets a copy.
    await SwaggerParser.validate(structuredClone(doc))
    const range = doc.paths['/tools/update_node'].post.requestBody.content['application/json'].schema.properties.range
    assert.equal(range.type, 'object')
    assert.equal(range.nullable, true)
  } finally {
    await app.stop()
  }
})
