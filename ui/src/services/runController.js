// The runs of one analysis screen: starting a run from a node with the run
// settings of the preferences, its progress (spinner, back-end status,
// time-out), cancelling it, and the notifications of its outcome.
import { reactive, computed, nextTick } from 'vue'
import { runCompletionText, runDialogText } from '../lib/runText.js'
import { errorText } from '../lib/format.js'
import { runSettings } from './raCommands.js'

// Lets the run dialog paint before the run occupies the back end.
async function nextPaint() {
  await nextTick()
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))
}

const runLabel = (nodeId) => (nodeId === 'root' ? 'Root File' : nodeId)

// `commands`: run, getRunStatus and cancelRun of the session commands;
// `report`: error, warning and info; `sessionId()` and `beforeRootRun()`
// read the screen's current values; `afterRun()` refreshes the screen after
// a run that answered (its failure counts as the run's).
export function createRunController({ commands, prefs, report, sessionId, beforeRootRun, afterRun, waitForPaint = nextPaint }) {
  const state = reactive({ running: false, cancelling: false, status: 'Preparing run...', startedAt: null, spin: 0, dialog: false, stats: null, startNodeId: null, now: Date.now() })
  let spinTimer = null
  let pollTimer = null
  let timeoutTimer = null

  function stopTimers() {
    for (const t of [spinTimer, pollTimer]) if (t) clearInterval(t)
    if (timeoutTimer) clearTimeout(timeoutTimer)
    spinTimer = pollTimer = timeoutTimer = null
  }

  function startTimers() {
    spinTimer = setInterval(() => {
      state.spin = (state.spin + 1) % 4
      state.now = Date.now()
    }, 250)
    pollTimer = setInterval(async () => {
      if (!state.running || state.cancelling) return
      try {
        const s = await commands.getRunStatus(sessionId())
        if (typeof s === 'string' && s.trim() && state.running) state.status = s
      } catch {
        // the last status stays
      }
    }, 300)
    const timeout = prefs.runTimeoutMs
    if (timeout > 0) {
      timeoutTimer = setTimeout(() => {
        if (!state.running || state.cancelling) return
        state.status = `Timeout (${Math.floor(timeout / 1000)}s) reached. Cancelling run...`
        report.warning('Regex run timeout', state.status)
        cancel()
      }, timeout)
    }
  }

  async function start(nodeId) {
    if (!sessionId()) return
    if (state.running) {
      report.warning('Run already in progress', 'Wait for the current run to finish or click Cancel before starting another.')
      return
    }
    const before = beforeRootRun()
    if (nodeId === 'root' && before) {
      try {
        await before()
      } catch (e) {
        report.error('Preparing root source failed', e)
        return
      }
    }
    report.info('Regex run started', `Running from ${runLabel(nodeId)}`)
    // The clock starts with the run, so the first frame counts from zero and
    // not from the last tick of an earlier run.
    const startedAt = Date.now()
    Object.assign(state, { running: true, dialog: true, cancelling: false, status: `Running from ${runLabel(nodeId)}...`, startedAt, now: startedAt, spin: 0 })
    await waitForPaint()
    startTimers()
    try {
      const stats = await commands.run(sessionId(), nodeId, runSettings(prefs))
      state.stats = stats
      state.startNodeId = nodeId
      for (const w of stats?.warnings ?? []) report.warning('Run warning', w)
      if (stats?.cancelled) {
        state.status = 'Run cancelled. Partial results were kept.'
        report.warning('Regex run cancelled', state.status)
      } else {
        state.status = 'Run completed.'
        report.info('Regex run completed', runCompletionText(stats))
      }
      await afterRun()
    } catch (e) {
      const t = errorText(e)
      state.status = t ? `Run failed: ${t}` : 'Run failed.'
      report.error('Regex run failed', state.status)
    } finally {
      stopTimers()
      state.startedAt = null
      state.running = false
      setTimeout(() => (state.dialog = false), 350)
    }
  }

  async function cancel() {
    if (!state.running || state.cancelling) return
    state.cancelling = true
    state.status = 'Cancelling run...'
    report.info('Regex run', 'Cancelling run...')
    try {
      await commands.cancelRun(sessionId())
    } catch (e) {
      report.error('Cancel run failed', e)
      state.cancelling = false
    }
  }

  return { state, start, cancel, dialogText: computed(() => runDialogText(state)), dispose: stopTimers }
}
