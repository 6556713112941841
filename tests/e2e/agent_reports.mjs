// What the tests of agents' long report calls share: SDK clients of one
// agent server, closed together; tool answers as JSON or { error }; a log
// of rows searched into a session; PDF report nodes over a node's rows.
import { createRequire } from 'node:module'
import { join } from 'node:path'
import { repoRoot } from './harness.mjs'
import { writeLines } from './generated_logs.mjs'

const require = createRequire(join(repoRoot, 'ui', 'package.json'))
const { Client } = require('@modelcontextprotocol/sdk/client/index.js')
const { SSEClientTransport } = require('@modelcontextprotocol/sdk/client/sse.js')

export const LONG_CALL = { timeout: 600000 }

export class AgentClients {
  constructor(port, token) {
    this.url = `http://127.0.0.1:${port}/sse?token=${encodeURIComponent(token)}`
    this.open = []
  }

  async connect(name) {
    const client = new Client({ name, version: '1.0.0' })
    await client.connect(new SSEClientTransport(new URL(this.url)))
    this.open.push(client)
    return client
  }

  async closeAll() {
    for (const c of this.open) await c.close().catch(() => {})
  }
}

// The tool's answer parsed from its JSON text, or { error } with its text.
export async function toolJson(client, name, args, options) {
  const r = await client.callTool({ name, arguments: args }, undefined, options)
  return r.isError ? { error: r.content[0].text } : JSON.parse(r.content[0].text)
}

export function writeRowsLog(path, rows) {
  return writeLines(path, rows, (i) => `row ${i} service-${i % 23} took=${i % 997} ms and some words to wrap`)
}

// A session over the log with a search node of every row, run to its end.
export async function searchedSession(app, client, logPath) {
  const { fileId } = await app.call('open_file', { path: logPath })
  const sessionId = await app.call('ra_create_session', { fileId })
  const node = (await toolJson(client, 'add_search', { session_id: sessionId, parent_id: 'root', pattern: 'row (\\d+)' })).node_id
  const runId = (await toolJson(client, 'run_search', { session_id: sessionId, node_id: node })).run_id
  await toolJson(client, 'wait_until_idle', { session_id: sessionId, timeout_ms: 120000 }, LONG_CALL)
  return { sessionId, node, runId }
}

// `count` report nodes whose template shows the rows of node `rows`.
export async function newReports(client, sessionId, rows, count) {
  const reports = []
  for (let i = 0; i < count; ++i) {
    const report = (await toolJson(client, 'add_report', { session_id: sessionId })).node_id
    await toolJson(client, 'set_template_doc', {
      session_id: sessionId, report_node_id: report, doc: `<p>Rows</p><p>{{report:searchResults nodeId="${rows}"}}</p>`,
    })
    reports.push(report)
  }
  return reports
}
