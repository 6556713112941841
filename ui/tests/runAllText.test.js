// Texts of Run All: the summary over completed rows and each row's status,
// elapsed time and stats.
import { test, expect } from 'vitest'
import { runSummary, runStatusText, runElapsedText, runStatsText } from '../src/lib/runAllText.js'

const done = (stats, extra = {}) => ({ state: 'completed', stats, startedAt: 1000, finishedAt: 3600, chartPassReportsFailed: 0, ...extra })

test('the summary sums the completed rows and names reports only when there are some', () => {
  const a = done({ totalResults: 5, regexOps: 2, actionOps: 1, elapsedMs: 1400 })
  const b = done({ totalResults: 7, regexOps: 3, actionOps: 0, elapsedMs: 200, reportsGenerated: 1 })
  const f = { state: 'failed', error: 'boom', stats: { totalResults: 100 } }
  expect(runSummary([a, f])).toBe('1/2 succeeded, 1 failed | 5 results | 2 regex ops | 1 actions | 1s elapsed')
  expect(runSummary([a, b])).toBe('2/2 succeeded, 0 failed | 12 results | 5 regex ops | 1 actions | 2s elapsed | 1 report')
  const c = done({ totalResults: 0, reportsGenerated: 2, reportsFailed: 1 }, { chartPassReportsFailed: 1 })
  expect(runSummary([c])).toBe('1/1 succeeded, 0 failed | 0 results | 0 regex ops | 0 actions | 0s elapsed | 2 reports ⚠ (2 failed)')
  expect(runSummary([])).toBe('0/0 succeeded, 0 failed | 0 results | 0 regex ops | 0 actions | 0s elapsed')
})

test('each row shows its status, elapsed time and stats', () => {
  const cases = [
    [{ state: 'pending' }, 'Pending', '-', '-'],
    [{ state: 'running', startedAt: 1000 }, 'Running', '4s', '-'],
    [{ state: 'running', startedAt: 1000, phase: 'reports', reportProgress: { done: 0, total: 0, currentName: '' } }, 'Reports (0/?)', '4s', '-'],
    [{ state: 'running', startedAt: 1000, phase: 'reports', reportProgress: { done: 1, total: 3, currentName: 'Daily' } }, 'Reports (1/3)· Daily', '4s', '-'],
    [{ state: 'failed', error: 'no log', startedAt: 1000, finishedAt: 2500 }, 'Failed', '1s', 'no log'],
    [done({ totalResults: 3, regexOps: 1, actionOps: 2, elapsedMs: 2600 }), 'Completed', '2s', '3 results, 1 regex ops, 2 actions, 3s'],
    [done({ totalResults: 3, regexOps: 1, actionOps: 0, elapsedMs: 0, reportsGenerated: 1, reportsFailed: 1 }), 'Completed', '2s', '3 results, 1 regex ops, 0 actions, 1 report (1 failed), 0s'],
  ]
  for (const [x, status, elapsed, stats] of cases) {
    expect([runStatusText(x), runElapsedText(x, 5000), runStatsText(x)], JSON.stringify(x)).toEqual([status, elapsed, stats])
  }
})
