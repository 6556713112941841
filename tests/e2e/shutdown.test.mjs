// The program's orderly end: exit_app while an asynchronous command runs
// ends that command's processes, waits for the worker that ran it, and
// exits promptly with the code asked for. Without a page host, SIGTERM and
// SIGINT take the same orderly end.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readFileSync, mkdtempSync, writeFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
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

// Starts `sleep 60` as an asynchronous external command of `app`; answers
// the command's pid and its pending call.
async function startCommand(app) {
  const pidfile = join(app.home, 'tmp', 'command.pid')
  const command = `echo $$ > '${pidfile}'; exec sleep 60`
  await app.call('grant_command_consent', { command, decision: 'allowOnce' })
  const capture = app
    .invoke('run_command_capture', { command, runId: 'r1' })
    .catch((e) => e)
  const pid = await settled(() => (existsSync(pidfile) ? Number(readFileSync(pidfile, 'utf8').trim()) || 0 : 0), Boolean)
  assert.ok(pid > 0, 'the command did not start')
  assert.ok(runs(pid))
  return { pid, capture }
}

// The process's end, or null when it still runs after `ms`.
const endWithin = (app, ms = 10000) => Promise.race([app.exited, sleep(ms, null, { ref: false })])

test('exit_app ends a running external command and the program with the code given', async () => {
  const app = await startSablemoor()
  try {
    const { pid, capture } = await startCommand(app)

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

for (const signal of ['SIGTERM', 'SIGINT']) {
  test(`${signal} without a page host ends a running external command and the program with 0`, async () => {
    const app = await startSablemoor()
    try {
      const { pid, capture } = await startCommand(app)
      app.proc.kill(signal)
      const end = await endWithin(app)
      assert.ok(end, 'the program did not end within 10 s')
      assert.deepEqual(end, { code: 0, signal: null }, app.stderr)
      // The orderly end ended the command's process group with the program.
      assert.equal(runs(pid), false)
      await capture
    } finally {
      if (app.proc.exitCode === null && app.proc.signalCode === null) app.proc.kill('SIGKILL')
      await app.stop()
    }
  })
}

test('a batch without a page host says what it waits for, and SIGTERM ends it unfinished with 1', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'sablemoor-batch-none-'))
  try {
    const workspace = join(dir, 'w.tvworkspace')
    writeFileSync(workspace, JSON.stringify({ version: 2, entries: [] }))
    const app = await startSablemoor({ args: ['--batch', '--batchfile', workspace] })
    try {
      await settled(() => app.stderr, (t) => t.includes('[batch] '), 10000)
      assert.ok(app.stderr.includes('[batch] no page host runs (SABLEMOOR_SHELL=none): the batch starts when a browser ' +
        'opens the interface address printed on standard output, and ends the program when it is done\n'), app.stderr)
      // The token stays on standard output only.
      assert.ok(!app.stderr.includes(app.token))
      app.proc.kill('SIGTERM')
      const end = await endWithin(app)
      assert.deepEqual(end, { code: 1, signal: null }, app.stderr)
      assert.ok(app.stderr.endsWith('[Sablemoor] the batch was ended by SIGTERM before it finished\n'), app.stderr)
    } finally {
      if (app.proc.exitCode === null && app.proc.signalCode === null) app.proc.kill('SIGKILL')
      await app.stop()
    }
  } finally {
    rmSync(dir, { recursive: true, force: true })
  }
})
