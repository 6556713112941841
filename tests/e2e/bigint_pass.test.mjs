// Big-integer math over many rows against a real process: the values a
// node's rows hold together stay within its budget (the rows past it get
// the error text, the process's peak memory stays far below what the values
// would take), and a cancel during the action pass stops it, the run
// answering cancelled, the process going on.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { startSablemoor } from './harness.mjs'

let app

before(async () => {
  app = await startSablemoor({ env: { DBUS_SESSION_BUS_ADDRESS: '' } })
})

after(async () => {
  await app.stop()
})

// The process's peak resident memory, in bytes.
const peakBytes = () => Number(/^VmHWM:\s+(\d+) kB/m.exec(readFileSync(`/proc/${app.proc.pid}/status`, 'utf8'))[1]) * 1024

async function bigintSession(lines, expr, outputBase) {
  const content = Array.from({ length: lines }, (_, i) => `v=${i}`).join('\n') + '\n'
  const { fileId } = await app.call('open_memory_buffer', { sourceLabel: 'Pasted text', content })
  const sessionId = await app.call('ra_create_session', { fileId })
  const nodeId = await app.call('ra_add_node', { sessionId, parentId: 'root', pattern: 'v=(\\d+)', replacement: '$1', searchType: 'pcre2' })
  await app.call('ra_set_actions', {
    sessionId,
    nodeId,
    actions: [{ id: 'big', captureGroup: 1, actionType: 'mathExpr', params: { text: expr, bigintMode: true, outputBase } }],
  })
  return { sessionId, nodeId }
}

test("a node's big integers stay within its budget: the rows past it read the error text", async () => {
  // 2000 values of a million hex digits each would hold 2 GB.
  const { sessionId, nodeId } = await bigintSession(2000, '2 ** 4000000 + $1', 'hex')
  const stats = await app.call('ra_run', { sessionId, nodeId: 'root' })
  assert.equal(stats.cancelled, false)
  assert.equal(stats.totalResults, 2000)
  const first = (await app.call('ra_get_results', { sessionId, nodeId, offset: 0, limit: 1 }))[0]
  assert.equal(first.displayText.length, 1000001)
  assert.ok(first.displayText.startsWith('1000'))
  const last = await app.call('ra_get_results', { sessionId, nodeId, offset: 1990, limit: 10 })
  assert.deepEqual(last.map((r) => r.displayText), Array(10).fill('ERR:result too large'))
  assert.ok(peakBytes() < 1024 ** 3, `peak memory ${peakBytes()} bytes`)
  await app.call('ra_remove_session', { sessionId })
})

test('a cancel during a big-integer action pass stops it and the run answers cancelled', async () => {
  const { sessionId, nodeId } = await bigintSession(2000, '3**1000000*3**1000000 + $1', 'decimal')
  const running = app.call('ra_run', { sessionId, nodeId: 'root' })
  // The cancel comes once the rows are being transformed.
  let status = null
  let ended = false
  running.finally(() => (ended = true))
  while (!ended && !/Applying actions/.test(status ?? '')) {
    status = await app.call('ra_get_run_status', { sessionId })
    await new Promise((r) => setTimeout(r, 20))
  }
  assert.equal(ended, false, 'the pass was still running when the cancel came')
  await app.call('ra_cancel_run', { sessionId })
  const stats = await running
  assert.equal(stats.cancelled, true)
  const node = (await app.call('ra_get_tree', { sessionId })).find((n) => n.id === nodeId)
  assert.equal(node.state, 'error')

  // The process goes on: a small run afterwards works.
  const small = await bigintSession(3, '2 ** 100 + $1', 'decimal')
  const again = await app.call('ra_run', { sessionId: small.sessionId, nodeId: 'root' })
  assert.equal(again.cancelled, false)
  const rows = await app.call('ra_get_results', { sessionId: small.sessionId, nodeId: small.nodeId, offset: 0, limit: 3 })
  assert.deepEqual(rows.map((r) => r.displayText), ['1267650600228229401496703205376', '1267650600228229401496703205377', '1267650600228229401496703205378'])
})
