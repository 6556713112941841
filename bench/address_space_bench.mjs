// Address space and threads of the built program over repeated runs of the
// same steps: a log opened, a find in it, then a run of a tree (top-level
// searches, a child search over its parent, actions). Prints VmPeak, VmSize,
// VmRSS and the thread count after the first two runs and after the last,
// and the time of all runs, as JSON. With AS_LIMIT (bytes) the program runs
// under `prlimit --as`.
//   BUILD_DIR=build node bench/address_space_bench.mjs [runs] [log MiB]
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { running, removeHome } from '../tests/e2e/harness.mjs'
import { startProgram } from './start_program.mjs'
import { writeHitLog } from '../tests/e2e/generated_logs.mjs'

const runs = Number(process.argv[2] ?? 50)
const logMiB = Number(process.argv[3] ?? 96)
const asLimit = process.env.AS_LIMIT

function memory(pid) {
  let status
  try {
    status = readFileSync(`/proc/${pid}/status`, 'utf8')
  } catch {
    return { gone: true }
  }
  if (/^State:\s+Z/m.test(status)) return { gone: true }
  const field = (k) => Number(new RegExp(`^${k}:\\s+(\\d+)`, 'm').exec(status)[1])
  return { VmPeakKiB: field('VmPeak'), VmSizeKiB: field('VmSize'), VmRSSKiB: field('VmRSS'), threads: field('Threads') }
}

// User and system CPU time of the program so far, in ms: less swayed than
// the wall time by other work on the machine.
function cpuMs(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')
  return { userMs: Number(fields[11]) * 10, systemMs: Number(fields[12]) * 10 }
}

const app = await startProgram({ asLimit })
const logPath = join(app.home, 'tmp', 'bench.log')
writeHitLog(logPath, logMiB)
const out = { runs, logMiB, asLimit: asLimit ?? null, after: {} }
try {
  const { fileId } = await app.call('open_file', { path: logPath })
  const sessionId = await app.call('ra_create_session', { fileId })
  const add = (parentId, pattern, replacement, searchType = 'pcre2') =>
    app.call('ra_add_node', { sessionId, parentId, pattern, replacement, searchType })
  const hits = await add('root', '^hit (\\d+) svc=(\\d+)', '$2:$1')
  await add(hits, '^1\\d?:(\\d*7)$', '<$1>')
  await add('root', 'took=(\\d*9)ms$', 'slow $1', 'ripGrep')
  await add('root', 'svc=(\\d+)', '')
  out.failedRuns = 0
  const allBegan = Date.now()
  for (let i = 1; i <= runs; ++i) {
    const began = Date.now()
    // A step the program refuses (no memory left under a limit) is counted
    // and the next run goes on: what matters then is that the program lives.
    try {
      const found = process.env.NO_FIND
        ? []
        : await app.call('search_file', { fileId, pattern: 'svc=1[0-3] ', caseSensitive: true, wholeWord: false })
      const stats = await app.call('ra_run', { sessionId, nodeId: 'root' })
      if (!out.first) out.first = { run: i, found: found.length ?? null, totalResults: stats.totalResults }
    } catch (e) {
      ++out.failedRuns
      out.firstError ??= { run: i, error: String(e.message ?? e) }
    }
    const m = memory(app.proc.pid)
    if (i <= 2 || i === runs) out.after[i] = m
    if (process.env.EVERY_RUN) console.error(`run ${i}: ${JSON.stringify(m)} ${Date.now() - began} ms`)
  }
  out.runsMs = Date.now() - allBegan
  out.cpu = cpuMs(app.proc.pid)
} catch (e) {
  out.error = String(e.message ?? e)
} finally {
  await new Promise((r) => setTimeout(r, 200))
  out.survived = app.proc.exitCode === null && app.proc.signalCode === null && !memory(app.proc.pid).gone
  out.stderrTail = app.stderr.split('\n').filter((l) => /terminate|bad_alloc|failed|error/i.test(l)).slice(-5)
  app.proc.kill('SIGTERM')
  await app.exited
  running.delete(app.proc)
  out.exit = await app.exited
  removeHome(app.home)
}
console.log(JSON.stringify(out, null, 2))
