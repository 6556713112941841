// The same find and tree run, repeated, keep within the address space the
// first runs needed: after two runs the process gets an address-space limit
// a little above its peak so far, and every further run must still answer.
// An allocator that keeps each thread's high-water mark reserved outgrows
// the limit within a few runs and answers "std::bad_alloc" instead.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { startSablemoor } from './harness.mjs'
import { writeHitLog } from './generated_logs.mjs'

const LOG_MIB = 32
const LIMITED_RUNS = 10
const HEADROOM = 1.15

const status = (pid) => readFileSync(`/proc/${pid}/status`, 'utf8')
const peakBytes = (pid) => Number(/^VmPeak:\s+(\d+) kB/m.exec(status(pid))[1]) * 1024

const prlimit = spawnSync('prlimit', ['--version'])

test('repeated finds and runs keep answering under a limit just above the first runs\' address space', {
  skip: prlimit.status === 0 ? false : 'prlimit is not installed',
}, async () => {
  const app = await startSablemoor()
  try {
    const logPath = join(app.home, 'tmp', 'runs.log')
    writeHitLog(logPath, LOG_MIB)
    const { fileId } = await app.call('open_file', { path: logPath })
    const sessionId = await app.call('ra_create_session', { fileId })
    const add = (parentId, pattern, replacement, searchType = 'pcre2') =>
      app.call('ra_add_node', { sessionId, parentId, pattern, replacement, searchType })
    const hits = await add('root', '^hit (\\d+) svc=(\\d+)', '$2:$1')
    await add(hits, '^1\\d?:(\\d*7)$', '<$1>')
    await add('root', 'took=(\\d*9)ms$', 'slow $1', 'ripGrep')
    await add('root', 'svc=(\\d+)', '')

    const steps = async () => {
      const found = await app.invoke('search_file', { fileId, pattern: 'svc=1[0-3] ', caseSensitive: true, wholeWord: false })
      const run = await app.invoke('ra_run', { sessionId, nodeId: 'root' })
      return { found, run }
    }
    let expected
    for (let i = 0; i < 2; ++i) {
      const { found, run } = await steps()
      assert.equal(found.status, 200, JSON.stringify(found.body))
      assert.equal(run.status, 200, JSON.stringify(run.body))
      expected = { found: found.body.totalMatches, totalResults: run.body.totalResults }
    }
    assert.ok(expected.found > 0 && expected.totalResults > 0)

    const limit = Math.ceil(peakBytes(app.proc.pid) * HEADROOM)
    const set = spawnSync('prlimit', ['--pid', String(app.proc.pid), `--as=${limit}`])
    assert.equal(set.status, 0, String(set.stderr))

    const answers = []
    for (let i = 0; i < LIMITED_RUNS; ++i) {
      const { found, run } = await steps()
      answers.push({
        found: found.status === 200 ? found.body.totalMatches : found.body.error,
        totalResults: run.status === 200 ? run.body.totalResults : run.body.error,
      })
    }
    assert.deepEqual(answers, Array(LIMITED_RUNS).fill(expected), `limit ${limit} bytes`)
    assert.equal(app.proc.exitCode, null)
  } finally {
    await app.stop()
  }
})
