// The suggested-searches dialog's rules and the creation of the ticked
// hierarchy: presets kept inside the parent's results, labels, the sample
// cap, ancestors created before their children, and the node calls.
import { test, expect, vi } from 'vitest'
import { preset, suggestRequest, nodeLabel, childrenToCreate, sampleText } from '../src/lib/suggestSearches.js'
import { addSuggestedChildren } from '../src/services/patternNodes.js'

test.each([
  ['0–200', 1000, { start: 0, count: 200 }],
  ['200–500', 1000, { start: 200, count: 300 }],
  ['500–1000', 700, { start: 500, count: 200 }],
  ['500–1000', 300, { start: 500, count: 0 }],
  ['All', 0, { start: 0, count: 0 }],
  ['All', 4321, { start: 0, count: 4321 }],
])('preset %s over %i results', (name, total, range) => expect(preset(name, total)).toEqual(range))

test.each([
  [{ mode: 'range', start: 20, count: 50, sampleSize: 500, seed: '' }, { offset: 20, limit: 50, randomCount: 0, randomSeed: null }],
  [{ mode: 'random', start: 20, count: 50, sampleSize: 300, seed: 7 }, { offset: 0, limit: 0, randomCount: 300, randomSeed: 7 }],
  [{ mode: 'random', start: 0, count: 0, sampleSize: 10, seed: 0 }, { offset: 0, limit: 0, randomCount: 10, randomSeed: 0 }],
])('request of %j', (state, req) => expect(suggestRequest(state)).toEqual(req))

test.each([
  [{ key: 'root', clusterSize: 120 }, 'Parent (120 sampled)'],
  [{ key: 'a', summary: 'x'.repeat(44), clusterSize: 3 }, `${'x'.repeat(44)} · 3`],
  [{ key: 'a', summary: 'x'.repeat(45), clusterSize: 3 }, `${'x'.repeat(41)}… · 3`],
])('label of %j', (node, label) => expect(nodeLabel(node)).toBe(label))

const tree = {
  key: 'root', depth: 0, children: [
    { key: 'a', parentKey: 'root', depth: 1, summary: 'A', searchPattern: 'a', children: [
      { key: 'a1', parentKey: 'a', depth: 2, summary: 'S'.repeat(300), searchPattern: 'a1', children: [] },
    ] },
    { key: 'b', parentKey: 'root', depth: 1, summary: 'B', searchPattern: 'b', children: [] },
  ],
}

test('a ticked grandchild brings its parent first; summaries are cut to 240', () => {
  const items = childrenToCreate(tree, ['a1', 'b'])
  expect(items.map((i) => [i.tempKey, i.parentTempKey])).toEqual([['a', 'root'], ['b', 'root'], ['a1', 'a']])
  expect(items[2].summary).toBe('S'.repeat(240))
  expect(childrenToCreate(tree, ['a', 'a1']).map((i) => i.tempKey)).toEqual(['a', 'a1'])
})

test('the sample pane shows at most 12,000 lines and says how many were left out', () => {
  const lines = Array.from({ length: 12003 }, (_, i) => `l${i}`)
  const text = sampleText(lines).split('\n')
  expect(text.length).toBe(12001)
  expect(text.at(-1)).toBe('… 3 more (display cap 12000)')
  expect(sampleText(['a', 'b'])).toBe('a\nb')
})

test('each item is added under its mapped parent, then given its pattern and summary', async () => {
  let n = 0
  const calls = []
  const commands = {
    addNode: async (...a) => (calls.push(['add', ...a]), `node_${++n}`),
    updateNode: async (s, id, f) => calls.push(['update', id, f.pattern, f.summary, f.searchType, f.resultView]),
  }
  const report = { info: vi.fn(), error: vi.fn() }
  const items = [...childrenToCreate(tree, ['a1']), { tempKey: 'z', parentTempKey: 'missing', summary: 'Z', searchPattern: 'z', replacePattern: '' }]
  const ok = await addSuggestedChildren({ commands, sessionId: 's', parent: { id: 'node_9', searchType: 'ripGrep' }, items, reloadTree: async () => {}, report })
  expect(ok).toBe(true)
  expect(calls).toEqual([
    ['add', 's', 'node_9', '', '', 'ripGrep'], ['update', 'node_1', 'a', 'A', 'ripGrep', 'text'],
    ['add', 's', 'node_1', '', '', 'ripGrep'], ['update', 'node_2', 'a1', 'S'.repeat(240), 'ripGrep', 'text'],
  ])
  expect(report.info).toHaveBeenCalledWith('Suggested searches added', '3 node(s) in hierarchy')
})
