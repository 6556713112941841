// Two runs at once under an address-space limit: a run of the interface
// (ra_run) and an agent's run (run_search, polled with get_run_status),
// each over its own log of LINES lines and a tree of parallel branches,
// round after round. Prints the failed rounds with their first error,
// VmPeak and VmSize before the rounds, after the first and after the last,
// the time of all rounds and the program's CPU time, as JSON. AS_LIMIT
// (bytes, default 4 GiB) is the limit of `prlimit --as`; MALLOC_CONF passes
// on to the allocator, so settings are compared without a new build.
//   BUILD_DIR=build node bench/concurrent_runs_bench.mjs [rounds] [lines]
import { readFileSync } from 'node:fs'
import { freePort, running, removeHome } from '../tests/e2e/harness.mjs'
import { startProgram } from './start_program.mjs'
import { concurrentRuns } from '../tests/e2e/concurrent_runs.mjs'

const rounds = Number(process.argv[2] ?? 50)
const lines = Number(process.argv[3] ?? 1_000_000)
const asLimit = process.env.AS_LIMIT ?? String(4 * 1024 ** 3)

function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8')
  const field = (k) => Number(new RegExp(`^${k}:\\s+(\\d+)`, 'm').exec(status)[1])
  return { VmPeakKiB: field('VmPeak'), VmSizeKiB: field('VmSize'), VmRSSKiB: field('VmRSS') }
}

const app = await startProgram({ asLimit, env: { DBUS_SESSION_BUS_ADDRESS: '' } })
const out = { rounds, lines, asLimit: Number(asLimit), malloc: process.env.MALLOC_CONF ?? null, failed: 0, after: {} }
try {
  const port = await freePort()
  await app.call('mcp_start', { port })
  const { token } = await app.call('mcp_status')
  await app.call('mcp_set_llm_history_enabled', { enabled: false })
  const round = await concurrentRuns(app, port, token, lines)
  out.before = memory(app.proc.pid)
  const began = Date.now()
  for (let i = 1; i <= rounds; ++i) {
    const bad = await round()
    if (bad.length) {
      ++out.failed
      out.firstError ??= { round: i, error: bad[0] }
    }
    if (i === 1 || i === rounds) out.after[i] = memory(app.proc.pid)
    if (process.env.EVERY_ROUND) console.error(`round ${i}: ${JSON.stringify(memory(app.proc.pid))} ${bad.join('; ')}`)
  }
  out.roundsMs = Date.now() - began
  const fields = readFileSync(`/proc/${app.proc.pid}/stat`, 'utf8').split(') ')[1].split(' ')
  out.cpuMs = { user: Number(fields[11]) * 10, system: Number(fields[12]) * 10 }
} catch (e) {
  out.error = String(e.message ?? e)
} finally {
  out.survived = app.proc.exitCode === null && app.proc.signalCode === null
  app.proc.kill('SIGTERM')
  await app.exited
  running.delete(app.proc)
  removeHome(app.home)
}
console.log(JSON.stringify(out, null, 2))
