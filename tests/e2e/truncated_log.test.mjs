// A log truncated in place under a finished view (rotation by copying the
// file and truncating it), whether written again since or not: every read
// of its rows and lines (a page of results, an export, the agent's page,
// lines of the file view) answers an error that names the change, never
// empty or foreign texts as a success. A log that only grew reads as before.
import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { appendFileSync, readFileSync, statSync, truncateSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startWithAgentServer } from './harness.mjs'
import { writeLines } from './generated_logs.mjs'

const LINES = 30000 // more than one page of the file view
const lineAt = (i) => `req ${i} svc=${i % 7} took=${i % 100}ms`

let started
after(async () => started && (await started.app.stop()))

async function viewOver(app, name) {
  const path = join(app.home, name)
  await writeLines(path, LINES, lineAt)
  const { fileId } = await app.call('open_file', { path })
  const sessionId = await app.call('ra_create_session', { fileId })
  const nodeId = await app.call('ra_add_node', { sessionId, parentId: 'root', pattern: 'svc=3 ', replacement: '', searchType: 'pcre2' })
  await app.call('ra_run', { sessionId, nodeId: 'root' })
  return { path, fileId, sessionId, nodeId }
}

// Every reader of the view's rows and of the file's lines, as answers.
async function readers(app, port, token, v) {
  const page = await app.invoke('ra_get_results', { sessionId: v.sessionId, nodeId: v.nodeId, offset: 4000, limit: 3 })
  const exported = await app.invoke('ra_export_results', {
    sessionId: v.sessionId, nodeId: v.nodeId, format: 'plain', columns: [], rowIndexes: [4000, 4001],
  })
  const lines = await app.invoke('get_lines', { fileId: v.fileId, start: 25000, end: 25002 })
  const res = await fetch(`http://127.0.0.1:${port}/tools/get_results`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ session_id: v.sessionId, node_id: v.nodeId, offset: 4000, limit: 3 }),
  })
  const agent = { status: res.status, body: await res.json() }
  return { page, exported, lines, agent }
}

test('rows and lines of a log truncated in place are errors naming the change', async () => {
  started = await startWithAgentServer()
  const { app, port, token } = started
  const rowText = (n) => lineAt(n * 7 + 3)
  const changes = [
    { name: 'truncated', change: (p) => truncateSync(p, 0), says: /was truncated in place \(was \d+ bytes, now 0 bytes\)/ },
    {
      name: 'truncated and written again, longer than before',
      change: (p) => {
        truncateSync(p, 0)
        writeFileSync(p, 'fresh line after the rotation\n'.repeat(LINES * 2))
      },
      says: /was rewritten in place \(was \d+ bytes, now \d+ bytes\)/,
    },
    { name: 'grown', change: (p) => appendFileSync(p, 'one more line\n'), says: null },
  ]
  for (const c of changes) {
    const v = await viewOver(app, `${c.name.replace(/\W+/g, '_')}.log`)
    // (The file view's page of those lines is not read before: a page in
    // memory answers the lines as they were indexed.)
    const before = await app.invoke('ra_get_results', { sessionId: v.sessionId, nodeId: v.nodeId, offset: 4000, limit: 3 })
    assert.equal(before.status, 200, JSON.stringify(before.body))
    assert.deepEqual(before.body.map((r) => r.displayText), [rowText(4000), rowText(4001), rowText(4002)])
    c.change(v.path)
    const got = await readers(app, port, token, v)
    if (!c.says) {
      assert.deepEqual(got.page.body.map((r) => r.displayText), [rowText(4000), rowText(4001), rowText(4002)], c.name)
      assert.equal(got.exported.status, 200, c.name)
      assert.equal(got.exported.body.plain, `${rowText(4000)}\n${rowText(4001)}`, c.name)
      assert.deepEqual(got.lines.body.map((l) => l.text), [lineAt(25000), lineAt(25001)], c.name)
      assert.equal(got.agent.status, 200, c.name)
      continue
    }
    for (const [what, answer] of Object.entries(got)) {
      assert.equal(answer.status, 400, `${c.name}, ${what}: ${JSON.stringify(answer.body).slice(0, 200)}`)
      assert.match(answer.body.error, c.says, `${c.name}, ${what}`)
    }
    assert.match(got.page.body.error, /^The log file .* the rows that refer to its lines can no longer be read/)
    assert.match(got.lines.body.error, /^The file on disk was .* since it was opened: its lines can no longer be read/)
  }
})

// Every other road that reads a node's rows from the log: the agent's
// samples and capture figures, the text search of results, a report that
// shows the rows, pattern discovery and suggestions over the node, and a
// run from a node below it. Over a log cut to half, to nothing, or written
// again with the same size in place, each answers the change; over a log
// that only grew, each answers as before.
test('every road that reads rows from a changed log answers the change', async () => {
  const BIG = 100000
  const bigLine = (i) => `req ${i} svc=${i % 7} took=${(i * 37) % 1000}ms`
  started ??= await startWithAgentServer()
  const { app, port, token } = started
  const tool = async (name, args) => {
    const res = await fetch(`http://127.0.0.1:${port}/tools/${name}`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    })
    return { status: res.status, body: await res.json() }
  }
  const roads = {
    sample_results: (v) => tool('sample_results', { session_id: v.sessionId, node_id: v.nodeId, count: 3 }),
    sample_results_contains: (v) =>
      tool('sample_results', { session_id: v.sessionId, node_id: v.nodeId, count: 3, contains: ['req 9'] }),
    get_numeric_stats: (v) => tool('get_numeric_stats', { session_id: v.sessionId, node_id: v.nodeId, capture_ref: 'took' }),
    get_unique_values: (v) => tool('get_unique_values', { session_id: v.sessionId, node_id: v.nodeId, capture_ref: 'took' }),
    ra_result_text_search: (v) => app.invoke('ra_result_text_search', { sessionId: v.sessionId, nodeId: v.nodeId, query: 'took=9' }),
    ra_generate_report: (v) => app.invoke('ra_generate_report', { sessionId: v.sessionId, reportNodeId: v.report }),
    ra_get_report_partial_html: (v) => app.invoke('ra_get_report_partial_html', { sessionId: v.sessionId, reportNodeId: v.report }),
    generate_report: (v) => tool('generate_report', { session_id: v.sessionId, report_node_id: v.report }),
    ra_discover_patterns: (v) => app.invoke('ra_discover_patterns', { sessionId: v.sessionId, nodeId: v.nodeId }),
    ra_suggest_searches: (v) =>
      app.invoke('ra_suggest_searches', { sessionId: v.sessionId, nodeId: v.nodeId, offset: 0, limit: 50, randomCount: 0 }),
    run_from_child: (v) => app.invoke('ra_run', { sessionId: v.sessionId, nodeId: v.child }),
  }
  const sameSize = (p) => writeFileSync(p, readFileSync(p, 'utf8').replace(/\d/g, (d) => String((Number(d) + 5) % 10)))
  const changes = [
    { name: 'cut to half', change: (p) => truncateSync(p, Math.floor(statSync(p).size / 2)), says: /was truncated in place \(was (\d+) bytes, now \d+ bytes\)/ },
    { name: 'cut to nothing', change: (p) => truncateSync(p, 0), says: /was truncated in place \(was \d+ bytes, now 0 bytes\)/ },
    { name: 'rewritten with the same size', change: sameSize, says: /was rewritten in place \(was (\d+) bytes, now \1 bytes\)/ },
    { name: 'grown', change: (p) => appendFileSync(p, 'req 1 svc=3 took=5ms\n'), says: null },
  ]
  for (const c of changes) {
    const path = join(app.home, `roads_${c.name.replace(/\W+/g, '_')}.log`)
    await writeLines(path, BIG, bigLine)
    const { fileId } = await app.call('open_file', { path })
    const sessionId = await app.call('ra_create_session', { fileId })
    const nodeId = await app.call('ra_add_node', { sessionId, parentId: 'root', pattern: 'svc=3 took=(?<took>\\d+)ms', replacement: '', searchType: 'pcre2' })
    const child = await app.call('ra_add_node', { sessionId, parentId: nodeId, pattern: 'took=9', replacement: '', searchType: 'pcre2' })
    const report = await app.call('ra_add_report', { sessionId })
    const template = `${Number(report.slice(5)) + 1}`
    await app.call('ra_set_template_doc', { sessionId, nodeId: `node_${template}`, doc: `<p>{{report:searchResults nodeId="${nodeId}"}}</p>` })
    await app.call('ra_set_report_output_format', { sessionId, reportNodeId: report, outputFormat: 'html' })
    await app.call('ra_run', { sessionId, nodeId: 'root', parallelEnabled: false })
    const v = { sessionId, nodeId, child, report }
    // Each road answers over the log as it was run.
    for (const [name, road] of Object.entries(roads)) {
      const got = await road(v)
      assert.equal(got.status, 200, `before the change, ${name}: ${JSON.stringify(got.body).slice(0, 300)}`)
      assert.equal(got.body?.isError ?? false, false, `before the change, ${name}: ${JSON.stringify(got.body).slice(0, 300)}`)
    }
    c.change(path)
    for (const [name, road] of Object.entries(roads)) {
      const got = await road(v)
      const shown = `${c.name}, ${name}: ${JSON.stringify(got.body).slice(0, 300)}`
      if (!c.says) {
        assert.equal(got.status, 200, shown)
        continue
      }
      assert.equal(got.status, 400, shown)
      assert.match(got.body.error, c.says, shown)
      assert.match(got.body.error, /^The log file .* the rows that refer to its lines can no longer be read/, shown)
    }
  }
})
