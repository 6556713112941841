// Commands and agent tools that read a file the caller names, given a FIFO
// without a writer or an endless device: each answers at once with its own
// text, and the commands and tools after it are answered too.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { err, expectAnswers, ok, startWithAgentServer } from './harness.mjs'

let app
let port
let token

before(async () => {
  ;({ app, port, token } = await startWithAgentServer())
})

after(async () => {
  await app.stop()
})

// FIFOs in the temporary folder, which is a trusted folder.
function fifos(...names) {
  const paths = names.map((n) => join(app.home, 'tmp', n))
  execFileSync('mkfifo', paths)
  return paths
}

async function tool(name, args) {
  const res = await fetch(`http://127.0.0.1:${port}/tools/${name}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(args),
  })
  return { status: res.status, body: await res.json() }
}

test('bridge commands refuse a FIFO or a device before reading, and the next command is answered', async () => {
  const [filter, workspace, font] = fifos('p.tvfilter', 'p.tvworkspace', 'p.ttf')
  const { fileId } = await app.call('open_memory_buffer', { sourceLabel: 'Pasted text', content: 'a\nb\n' })
  const sessionId = await app.call('ra_create_session', { fileId })
  const NOT_FONT = err('Could not read font file: not a regular file')
  const NOT_WORKSPACE = err('Cannot read workspace file: not a regular file')
  await expectAnswers(app, [
    ['ra_load', { sessionId, filePath: filter }, err('Read error: not a regular file')],
    ['ra_load_batch_workspace', { filePath: workspace }, err('Read error: not a regular file')],
    ['ra_validate_report_font', { path: font }, NOT_FONT],
    ['ra_import_report_font', { path: font }, NOT_FONT],
    ['workspace_check_trust', { filePath: workspace }, NOT_WORKSPACE],
    ['workspace_add_trust', { filePath: workspace }, NOT_WORKSPACE],
    ['ra_validate_report_font', { path: '/dev/zero' }, NOT_FONT],
    ['ra_import_report_font', { path: '/dev/urandom' }, NOT_FONT],
    ['workspace_check_trust', { filePath: '/dev/zero' }, NOT_WORKSPACE],
    ['workspace_add_trust', { filePath: '/dev/urandom' }, NOT_WORKSPACE],
    ['workspace_list_trusted', {}, ok([])],
  ])
  assert.equal((await app.call('ra_get_tree', { sessionId })).length, 1)
})

test('load_session on a FIFO answers at once and holds no agent-server worker', async () => {
  const [fifo] = fifos('agent.tvfilter')
  const { fileId } = await app.call('open_memory_buffer', { sourceLabel: 'Pasted text', content: 'a\n' })
  const S = await app.call('ra_create_session', { fileId })
  // More calls than the server has workers: each is answered, and so is the
  // tool after them.
  for (let i = 0; i < 64; i++) {
    assert.deepEqual(await tool('load_session', { session_id: S, file_path: fifo }),
      { status: 400, body: { error: `Read error on ${fifo}: not a regular file` } }, `call ${i}`)
  }
  const listed = await tool('list_sessions', {})
  assert.equal(listed.status, 200)
  assert.match(JSON.stringify(listed.body), new RegExp(S))
})

test('the raw scan of a log that was replaced by a FIFO answers at once', async () => {
  const log = join(app.home, 'tmp', 'swap.log')
  writeFileSync(log, 'a ERROR\nb\r\nc ERROR')
  const { fileId } = await app.call('open_file', { path: log })
  const S = await app.call('ra_create_session', { fileId })
  const scan = () => tool('sample_results', { session_id: S, node_id: 'root', contains: 'ERROR', mode: 'first' })
  const before = await scan()
  assert.equal(before.status, 200)
  assert.deepEqual(JSON.parse(before.body.result ?? JSON.stringify(before.body)).samples,
    [{ line_number: 1, text: 'a ERROR' }, { line_number: 3, text: 'c ERROR' }])
  rmSync(log)
  fifos('swap.log')
  assert.deepEqual(await scan(), { status: 400, body: { error: `Cannot open log file ${log}: not a regular file` } })
  assert.equal((await tool('list_sessions', {})).status, 200)
})
