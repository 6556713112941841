// A log truncated in place under a finished view (rotation by copying the
// file and truncating it), whether written again since or not: every read
// of its rows and lines (a page of results, an export, the agent's page,
// lines of the file view) answers an error that names the change, never
// empty or foreign texts as a success. A log that only grew reads as before.
import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { appendFileSync, truncateSync, writeFileSync } from 'node:fs'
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
