// A chart's answer end to end: the program started on a generated log of N
// lines (1 million by default), a search node with four captures run over
// it, and ra_get_graph_data called through the bridge for a line chart, a
// timeline and a heat map of 1000 by 1000 cells under it. Prints, twice
// each, the time to the whole answer's bytes and its size, and the
// program's peak memory during the call above its memory before it.
// Never part of the tests.
//   BUILD_DIR=build node bench/chart_answer_bridge.mjs [lines]
// (SABLEMOOR_BIN runs another build of the program.)
import { readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startSablemoor } from '../tests/e2e/harness.mjs'
import { writeLines } from '../tests/e2e/generated_logs.mjs'

const lines = Number(process.argv[2] ?? 1_000_000)
const lanes = ['GET', 'GET', 'POST', 'PUT', 'DELETE']
const statuses = ['200', '200', '200', '304', '404', '500']

function writeLog(path) {
  let seed = 12345
  const next = (n) => ((seed = (seed * 1103515245 + 12345) % 2147483648), seed % n)
  return writeLines(path, lines, (i) => {
    const start = i * 10 + next(10)
    const rt = next(5000) / 7
    return `${start} ${(start + rt).toFixed(3)} ${rt.toFixed(3)} ${lanes[next(5)]} ${statuses[next(6)]}`
  })
}

const kib = (pid, field) => Number(new RegExp(`${field}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1])
const ax = (captureRef) => ({ captureRef })

const app = await startSablemoor()
try {
  const pid = app.proc.pid
  const log = join(app.home, 'chart.log')
  await writeLog(log)
  const { fileId } = await app.call('open_file', { path: log })
  const sessionId = await app.call('ra_create_session', { fileId })
  const search = await app.call('ra_add_node', {
    sessionId, parentId: 'root', pattern: '^(\\S+) (\\S+) (\\S+) (\\S+) (\\S+)$', replacement: '', searchType: 'pcre2',
  })
  await app.call('ra_run', { sessionId, nodeId: 'root' })
  for (;;) {
    const status = await app.call('ra_get_run_status', { sessionId })
    if (!status?.running) break
    await new Promise((r) => setTimeout(r, 100))
  }
  const rows = await app.call('ra_get_result_count', { sessionId, nodeId: search })
  console.log(`${lines} lines, ${rows} rows; load ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`)
  const charts = [
    ['line', { xAxis: ax('$1'), yAxes: [ax('$3')] }],
    ['timeline', { xAxis: ax('$1'), endAxis: ax('$2'), laneAxis: ax('$4'), colorAxis: ax('$5') }],
    ['heatmap2D', { xAxis: ax('$1'), yAxes: [ax('$3')], binCount: 1000 }],
  ]
  for (const [chartType, config] of charts) {
    const nodeId = await app.call('ra_add_graph_node', { sessionId, parentId: search, chartType })
    await app.call('ra_set_graph_config', { sessionId, nodeId, config: { chartType, ...config } })
    for (let round = 1; round <= 2; round++) {
      // The program lets go of the last answer a moment after it was read.
      await new Promise((r) => setTimeout(r, 1000))
      const before = kib(pid, 'VmRSS')
      writeFileSync(`/proc/${pid}/clear_refs`, '5')
      const t0 = performance.now()
      const res = await app.fetch('/ipc/ra_get_graph_data', {
        method: 'POST', headers: app.headers(), body: JSON.stringify({ sessionId, nodeId }),
      })
      let bytes = 0
      for await (const piece of res.body) bytes += piece.length
      const ms = performance.now() - t0
      const peak = kib(pid, 'VmHWM')
      console.log(`${chartType} ${round}: ${ms.toFixed(0)} ms to the whole answer (status ${res.status}), ` +
        `${(bytes / 1048576).toFixed(1)} MiB, peak added ${((peak - before) / 1024).toFixed(0)} MiB`)
    }
  }
  console.log(`load ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`)
} finally {
  await app.stop()
}
