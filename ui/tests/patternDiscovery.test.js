// The pattern-discovery dialog's rules and the creation of its chosen
// nodes: badges, the rows and selection after merges, and the node loop
// that stops at the first failure keeping what was added.
import { test, expect, vi } from 'vitest'
import { qualityBadge, afterAutoMerge, afterMergeSelected, mergeRequest, withRowIds, addedText } from '../src/lib/patternDiscovery.js'
import { addDiscoveredPatterns } from '../src/services/patternNodes.js'

test.each([
  [{ confidence: 0.95 }, '95%', 'high'],
  [{ confidence: 0.9 }, '90%', 'high'],
  [{ confidence: 0.899 }, '90%', 'medium'],
  [{ confidence: 0.7 }, '70%', 'medium'],
  [{ confidence: 0.2 }, '20%', 'low'],
  [{ confidence: 0.99, isMerged: true }, 'merged', 'merged'],
])('badge of %j', (row, text, level) => {
  expect(qualityBadge(row)).toMatchObject({ text, level })
})

const rowsOf = (...regexes) => withRowIds(regexes.map((regex, i) => ({ regex, example: `ex ${i}`, count: i + 1, confidence: 1, sigParts: [regex], isMerged: false })))

test('auto merge keeps the selection by pattern and says when nothing merged', () => {
  const rows = rowsOf('a', 'b', 'c')
  const same = afterAutoMerge(3, rows.map(({ rowId, ...r }) => r), [rows[1]])
  expect(same.notice).toBe('No further merges possible — patterns are already maximally condensed.')
  expect(same.selected.map((r) => r.regex)).toEqual(['b'])
  expect(same.selected[0].rowId).not.toBe(rows[1].rowId)
  const fewer = afterAutoMerge(3, [{ regex: 'ab' }, { regex: 'c' }], [rows[0], rows[2]])
  expect([fewer.notice, fewer.selected.map((r) => r.regex)]).toEqual(['', ['c']])
})

test('merge selected puts the merged row first and alone selected', () => {
  const rows = rowsOf('a', 'b', 'c', 'd')
  const picked = [rows[3], rows[1]]
  expect(mergeRequest(picked)).toEqual([{ sigParts: ['d'], count: 4, example: 'ex 3' }, { sigParts: ['b'], count: 2, example: 'ex 1' }])
  const next = afterMergeSelected(rows, picked, { regex: 'b|d', isMerged: true, count: 6 })
  expect(next.rows.map((r) => r.regex)).toEqual(['b|d', 'a', 'c'])
  expect(next.selected).toEqual([next.rows[0]])
  expect(qualityBadge(next.rows[0]).text).toBe('merged')
})

test.each([[1, 'Added 1 discovered pattern'], [2, 'Added 2 discovered patterns'], [0, 'Added 0 discovered patterns']])('%i added', (n, text) =>
  expect(addedText(n)).toBe(text))

test('chosen patterns become child nodes in order; a failure keeps the ones added', async () => {
  const calls = []
  const report = { info: vi.fn(), error: vi.fn() }
  const reloadTree = vi.fn(async () => {})
  const ok = { addNode: async (...a) => calls.push(a) }
  await addDiscoveredPatterns({ commands: ok, sessionId: 's', parentId: 'node_3', rows: [{ regex: 'x (\\d+)' }, { regex: 'y' }], reloadTree, report })
  expect(calls).toEqual([['s', 'node_3', 'x (\\d+)', '', 'pcre2'], ['s', 'node_3', 'y', '', 'pcre2']])
  expect(report.info).toHaveBeenCalledWith('Patterns added', 'Added 2 discovered patterns')

  let n = 0
  const failing = { addNode: async () => { if (++n === 2) throw new Error('bad pattern') } }
  const added = await addDiscoveredPatterns({ commands: failing, sessionId: 's', parentId: 'root', rows: [{ regex: 'a' }, { regex: 'b' }, { regex: 'c' }], reloadTree, report })
  expect(added).toBe(1)
  expect(n).toBe(2)
  expect(report.error).toHaveBeenCalledWith('Failed to add discovered patterns', expect.any(Error))
  expect(reloadTree).toHaveBeenCalledTimes(2)
})
