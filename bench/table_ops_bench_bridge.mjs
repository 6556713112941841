// The CSV export of a table node end to end: the program started on a
// generated log of N lines (1 million by default), a table node of seven
// columns run over it, and ra_export_results called through the bridge.
// Prints the time to the whole answer and the program's peak memory
// during the call above its memory before it, beside the answer's size:
// the kernel's peak of the whole resident set (which counts the log's
// pages read back from the page cache) and a sampled peak of its
// anonymous memory alone.
// Never part of the tests.
//   BUILD_DIR=build node bench/table_ops_bench_bridge.mjs [lines]
// (SABLEMOOR_BIN runs another build of the program.)
import { readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startSablemoor } from '../tests/e2e/harness.mjs'
import { columns, runTableNode, writeTableLog } from './table_node_bridge.mjs'

const lines = Number(process.argv[2] ?? 1_000_000)
const kib = (pid, field) => Number(new RegExp(`${field}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1])

const app = await startSablemoor()
try {
  const pid = app.proc.pid
  const log = join(app.home, 'table.log')
  await writeTableLog(log, lines)
  const { sessionId, nodeId } = await runTableNode(app, log)
  console.log(`${lines} lines, ${await app.call('ra_get_result_count', { sessionId, nodeId })} rows; load ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`)
  for (let round = 1; round <= 2; round++) {
    // The program lets go of the last answer once it has written it, a
    // moment after the client has read it.
    await new Promise((r) => setTimeout(r, 1000))
    const before = kib(pid, 'VmRSS')
    const anonBefore = kib(pid, 'RssAnon')
    let anonPeak = anonBefore
    const sampler = setInterval(() => (anonPeak = Math.max(anonPeak, kib(pid, 'RssAnon'))), 2)
    writeFileSync(`/proc/${pid}/clear_refs`, '5')
    const t0 = performance.now()
    const res = await app.fetch('/ipc/ra_export_results', {
      method: 'POST', headers: app.headers(),
      body: JSON.stringify({ sessionId, nodeId, format: 'table_csv', columns, rowIndexes: [] }),
    })
    // The body is read in pieces (it can pass the longest string the
    // runtime makes); the generated rows hold no character that JSON
    // escapes but the line feed, so the plain text is the body less its
    // frame and one byte per backslash.
    const frame = '{"plain":"","html":""}'.length
    let bytes = 0
    let escapes = 0
    for await (const piece of res.body) {
      bytes += piece.length
      for (let i = 0; i < piece.length; i++) if (piece[i] === 0x5c) escapes++
    }
    const ms = performance.now() - t0
    clearInterval(sampler)
    const peak = kib(pid, 'VmHWM')
    const answer = bytes - frame - escapes
    console.log(
      `export ${round}: ${ms.toFixed(0)} ms, answer ${(answer / 1048576).toFixed(1)} MiB, ` +
        `peak added ${((peak - before) / 1024).toFixed(1)} MiB, anonymous ${((anonPeak - anonBefore) / 1024).toFixed(1)} MiB ` +
        `(answer + ${((anonPeak - anonBefore) / 1024 - answer / 1048576).toFixed(1)} MiB)`,
    )
  }
} finally {
  await app.stop()
}
