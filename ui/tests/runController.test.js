// The run controller of the analysis screen: one run at a time, the
// time-out that cancels once, the outcome texts and the dialog closing.
import { test, expect, vi, beforeEach, afterEach } from 'vitest'
import { createRunController } from '../src/services/runController.js'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

function setup({ prefs = {}, beforeRootRun = null } = {}) {
  const notes = []
  const calls = []
  let finish
  let fail
  const commands = {
    run: (...a) => {
      calls.push(['run', ...a.slice(0, 2)])
      return new Promise((res, rej) => ((finish = res), (fail = rej)))
    },
    getRunStatus: async () => 'Searching node_1',
    cancelRun: async (sid) => calls.push(['cancel', sid]),
  }
  const report = {
    error: (s, f) => notes.push(['error', s, String(f)]),
    warning: (s, d) => notes.push(['warn', s, d]),
    info: (s, d) => notes.push(['info', s, d]),
  }
  const afterRun = vi.fn(async () => {})
  const run = createRunController({ commands, prefs: { runTimeoutMs: 0, ...prefs }, report, sessionId: () => 'ra_1',
    beforeRootRun: () => beforeRootRun, afterRun, waitForPaint: async () => {} })
  return { run, notes, calls, afterRun, finish: (v) => finish(v), fail: (e) => fail(e) }
}

test('a second start while running is refused; completion reports, refreshes and closes the dialog 350 ms later', async () => {
  const t = setup()
  const first = t.run.start('node_1')
  await vi.advanceTimersByTimeAsync(0)
  expect(t.run.state).toMatchObject({ running: true, dialog: true, status: 'Running from node_1...' })
  await t.run.start('root')
  expect(t.calls).toEqual([['run', 'ra_1', 'node_1']])
  await vi.advanceTimersByTimeAsync(1300)
  expect(t.run.state.status).toBe('Searching node_1')
  expect(t.run.dialogText.value).toBe('Searching node_1 (1s) /')
  t.finish({ totalResults: 3, regexOps: 9, actionOps: 0, elapsedMs: 1100, warnings: ['spill off'] })
  await first
  expect(t.run.state).toMatchObject({ running: false, status: 'Run completed.', dialog: true, startedAt: null })
  expect(t.run.dialogText.value).toBe('Run completed.')
  expect(t.afterRun).toHaveBeenCalledOnce()
  await vi.advanceTimersByTimeAsync(350)
  expect(t.run.state.dialog).toBe(false)
  expect(t.notes).toEqual([
    ['info', 'Regex run started', 'Running from node_1'],
    ['warn', 'Run already in progress', 'Wait for the current run to finish or click Cancel before starting another.'],
    ['warn', 'Run warning', 'spill off'],
    ['info', 'Regex run completed', '3 results, 9 regex ops, 0 actions, 1s elapsed'],
  ])
})

test('the time-out cancels once; the cancelled answer keeps the partial results', async () => {
  const t = setup({ prefs: { runTimeoutMs: 2500 } })
  const done = t.run.start('root')
  await vi.advanceTimersByTimeAsync(2500)
  expect(t.run.state).toMatchObject({ cancelling: true, status: 'Cancelling run...' })
  await t.run.cancel()
  expect(t.calls.filter((c) => c[0] === 'cancel')).toEqual([['cancel', 'ra_1']])
  t.finish({ cancelled: true })
  await done
  expect(t.run.state.status).toBe('Run cancelled. Partial results were kept.')
  expect(t.notes.map((n) => n.slice(0, 2))).toEqual([
    ['info', 'Regex run started'], ['warn', 'Regex run timeout'], ['info', 'Regex run'], ['warn', 'Regex run cancelled'],
  ])
  expect(t.notes[1][2]).toBe('Timeout (2s) reached. Cancelling run...')
})

test('failures: of the root source preparation (no run), of the run, and of the refresh after it', async () => {
  const prep = setup({ beforeRootRun: async () => { throw new Error('command gone') } })
  await prep.run.start('root')
  expect(prep.calls).toEqual([])
  expect(prep.notes).toEqual([['error', 'Preparing root source failed', 'Error: command gone']])

  const t = setup()
  const done = t.run.start('node_2')
  await vi.advanceTimersByTimeAsync(0)
  t.fail("Node 'node_2' not found")
  await done
  expect(t.run.state).toMatchObject({ running: false, status: "Run failed: Node 'node_2' not found" })
  expect(t.notes.at(-1)).toEqual(['error', 'Regex run failed', "Run failed: Node 'node_2' not found"])

  const r = setup()
  r.afterRun.mockRejectedValueOnce('')
  const again = r.run.start('node_1')
  await vi.advanceTimersByTimeAsync(0)
  r.finish({ totalResults: 0 })
  await again
  expect(r.run.state.status).toBe('Run failed.')
})

test('the dialog of a run started long after the screen opened counts from 0s in its first frame', async () => {
  const t = setup()
  await vi.advanceTimersByTimeAsync(4000)
  const done = t.run.start('node_1')
  await vi.advanceTimersByTimeAsync(0)
  expect(t.run.dialogText.value).toBe('Running from node_1... (0s) |')
  await vi.advanceTimersByTimeAsync(1000)
  expect(t.run.dialogText.value).toMatch(/\(1s\)/)
  t.finish({ totalResults: 0, regexOps: 0, actionOps: 0, elapsedMs: 0 })
  await done
})
