// Two runs at once (one of the interface, one of an agent, each over its
// own 1 M-line tree of parallel branches) keep within the address space of
// their first rounds: after two rounds the process gets a limit a little
// above its peak so far, and every further round must still answer. A heap
// that keeps freed address space reserved outgrows the limit within a few
// rounds, as pieces left by the two runs are not reused whole. (The bench
// bench/concurrent_runs_bench.mjs does fifty rounds under 4 GiB.)
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { startWithAgentServer } from './harness.mjs'
import { concurrentRuns } from './concurrent_runs.mjs'

const LINES = 1_000_000
const LIMITED_ROUNDS = 10
const HEADROOM = 1.08

const peakBytes = (pid) => Number(/^VmPeak:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024
const prlimit = spawnSync('prlimit', ['--version'])

test('a run of the interface and an agent\'s run at once keep answering under a limit just above their first rounds', {
  skip: prlimit.status === 0 ? false : 'prlimit is not installed',
}, async () => {
  const { app, port, token } = await startWithAgentServer()
  try {
    const round = await concurrentRuns(app, port, token, LINES)
    for (let i = 0; i < 2; ++i) assert.deepEqual(await round(), [], `unlimited round ${i + 1}`)
    const limit = Math.ceil(peakBytes(app.proc.pid) * HEADROOM)
    const set = spawnSync('prlimit', ['--pid', String(app.proc.pid), `--as=${limit}`])
    assert.equal(set.status, 0, String(set.stderr))
    const failures = []
    for (let i = 0; i < LIMITED_ROUNDS; ++i) failures.push(...(await round()).map((e) => `round ${i + 1}: ${e}`))
    assert.deepEqual(failures, [], `limit ${limit} bytes`)
    assert.equal(app.proc.exitCode, null)
  } finally {
    await app.stop()
  }
})
