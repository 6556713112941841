// The program's orderly end: exit_app while an asynchronous command runs
// ends that command's processes, waits for the worker that ran it, and
// exits promptly with the code asked for.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'
import { startSablemoor, settled } from './harness.mjs'

// Whether the process still runs (a zombie has ended).
function runs(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
    const state = stat.slice(stat.lastIndexOf(')') + 2)[0]
    return state !== 'Z' && state !== 'X'
  } catch {
    return false
  }
}

test('exit_app ends a running external command and the program with the code given', async () => {
  const app = await startSablemoor()
  try {
    const pidfile = join(app.home, 'tmp', 'command.pid')
    const command = `echo $$ > '${pidfile}'; exec sleep 60`
    await app.call('grant_command_consent', { command, decision: 'allowOnce' })
    const capture = app
      .invoke('run_command_capture', { command, runId: 'r1' })
      .catch((e) => e)
    const pid = await settled(() => (existsSync(pidfile) ? Number(readFileSync(pidfile, 'utf8').trim()) || 0 : 0), Boolean)
    assert.ok(pid > 0, 'the command did not start')
    assert.ok(runs(pid))

    const exit = app.invoke('exit_app', { code: 0 }).catch((e) => e)
    const end = await Promise.race([app.exited, sleep(10000, null, { ref: false })])
    assert.ok(end, 'the program did not end within 10 s')
    assert.deepEqual(end, { code: 0, signal: null })
    // Ended with the program, not left behind to run on.
    assert.equal(runs(pid), false)
    await Promise.all([capture, exit])
  } finally {
    await app.stop()
  }
})
