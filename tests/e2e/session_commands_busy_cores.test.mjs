// One session's commands are answered while another session's run keeps
// every core busy: session A runs a tree over a large log, and meanwhile
// session B's short commands (opening a small file, making and loading a
// session, its tree, a page of rows, a status, lines of its file) come back
// within a bound far below the run's length, and its long ones (reports, a
// second run) start at once and end before A's run does. Once with the
// default threads and once with -threads=2.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startSablemoor } from './harness.mjs'
import { writeLines } from './generated_logs.mjs'

const LINES = 2000000
// Costs the engine real work on every line, so that the run lasts seconds
// on all cores.
const PATTERN = 'took=(\\d+)(?:.*?(\\w)){2}'
// The short commands answer in milliseconds on an idle machine. The bound
// is generous for a machine shared with builds; a command queued behind the
// run's parts waits seconds.
const P99_BOUND_MS = 400
const MAX_BOUND_MS = 1500

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]
}

async function timed(what, call) {
  const start = performance.now()
  await call()
  return { what, ms: performance.now() - start }
}

// "name max ms" of each command, slowest first.
function slowest(times) {
  const max = new Map()
  for (const { what, ms } of times) max.set(what, Math.max(ms, max.get(what) ?? 0))
  return [...max].sort((x, y) => y[1] - x[1]).map(([what, ms]) => `${what} ${ms.toFixed(0)}`).join(', ')
}

for (const threads of [null, 2]) {
  const label = threads ? `-threads=${threads}` : 'the default threads'
  test(`a second session is served during a run on every core (${label})`, { timeout: 300000 }, async () => {
    const app = await startSablemoor({ args: threads ? [`-threads=${threads}`] : [] })
    try {
      const tmp = join(app.home, 'tmp')
      const bigLog = join(tmp, 'busy.log')
      await writeLines(bigLog, LINES, (i) => `${i % 3 ? 'line' : 'hit'} ${i} svc ${i % 17} took=${i % 1000} more words here ms`)
      const small = join(tmp, 'small.log')
      writeFileSync(small, 'hit 1 took=5\nline 2 took=7\n')

      const a = await app.call('open_file', { path: bigLog })
      const sessionA = await app.call('ra_create_session', { fileId: a.fileId })
      await app.call('ra_add_node', { sessionId: sessionA, parentId: 'root', pattern: PATTERN, replacement: '', searchType: 'pcre2' })

      // Session B: a search with rows, a report, and its filter saved.
      const b = await app.call('open_file', { path: small })
      const sessionB = await app.call('ra_create_session', { fileId: b.fileId })
      const nodeB = await app.call('ra_add_node', { sessionId: sessionB, parentId: 'root', pattern: 'took=(\\d+)', replacement: '', searchType: 'pcre2' })
      const report = await app.call('ra_add_report', { sessionId: sessionB, name: 'B' })
      // Its template is the report's first child.
      const tmpl = `node_${Number(report.slice(5)) + 1}`
      await app.call('ra_set_template_doc', { sessionId: sessionB, nodeId: tmpl, doc: `<p>{{report:searchResults nodeId="${nodeB}" mode="text"}}</p>` })
      await app.call('ra_run', { sessionId: sessionB, nodeId: 'root' })
      const filter = join(tmp, 'b.tvfilter')
      await app.call('ra_save', { sessionId: sessionB, filePath: filter })

      let runEnded = false
      const runA = app.call('ra_run', { sessionId: sessionA, nodeId: 'root' }).finally(() => (runEnded = true))
      // The run has begun once its status shows.
      for (let i = 0; i < 500 && (await app.call('ra_get_run_status', { sessionId: sessionA })) == null; ++i)
        await new Promise((r) => setTimeout(r, 10))

      const short = () => [
        ['open_file', () => app.call('open_file', { path: small })],
        ['ra_create_session', () => app.call('ra_create_session', { fileId: b.fileId })],
        ['ra_load', () => app.call('ra_load', { sessionId: sessionB, filePath: filter })],
        ['ra_get_tree', () => app.call('ra_get_tree', { sessionId: sessionB })],
        ['ra_get_results', () => app.call('ra_get_results', { sessionId: sessionB, nodeId: nodeB, offset: 0, limit: 50 })],
        ['ra_get_run_status', () => app.call('ra_get_run_status', { sessionId: sessionA })],
        ['get_lines', () => app.call('get_lines', { fileId: b.fileId, start: 0, end: 2 })],
      ]
      const during = []
      const long = []
      // The calls of every round begun while the run was running count.
      for (let round = 0; round < 40 && !runEnded; ++round) {
        for (const [what, call] of short()) during.push(await timed(what, call))
        // Long commands start at once and share the cores with the run.
        if (round % 4 === 1 && !runEnded) {
          for (const [what, call] of [
            ['ra_generate_reports', () => app.call('ra_generate_reports', { sessionId: sessionB })],
            ['ra_run (second session)', () => app.call('ra_run', { sessionId: sessionB, nodeId: 'root' })],
          ]) {
            long.push({ ...(await timed(what, call)), runningAfter: !runEnded })
          }
        }
      }
      const stats = await runA
      assert.equal(stats.cancelled, false)

      const ms = during.map((t) => t.ms).sort((x, y) => x - y)
      const p50 = percentile(ms, 50) ?? NaN
      const p99 = percentile(ms, 99) ?? NaN
      console.log(`# ${label}: run ${stats.elapsedMs} ms; ${during.length} short calls begun during it: p50 ${p50.toFixed(1)} ms, p99 ${p99.toFixed(1)} ms; max ms: ${slowest(during)}; long, max ms: ${slowest(long)}`)
      const slow = during.filter((t) => t.ms > MAX_BOUND_MS)
      assert.deepEqual(slow, [], 'short commands slower than the bound while the run was running')
      const rounds = during.length / short().length
      assert.ok(rounds >= 3, `only ${rounds} rounds begun while the run was running`)
      assert.ok(p99 < P99_BOUND_MS, `p99 ${p99} ms of the short commands during the run`)
      assert.ok(long.length >= 2, 'no long command was started during the run')
      const waited = long.filter((t) => !t.runningAfter)
      assert.deepEqual(waited, [], 'long commands that ended only with the run')
    } finally {
      await app.stop()
    }
  })
}
