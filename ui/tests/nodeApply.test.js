// The node editor's Apply sequence: which commands go out, in which order,
// with which values; where it stops.
import { test, expect } from 'vitest'
import { applySequence, loadWorking } from '../src/lib/nodeEditing.js'

function recorder(failAt) {
  const calls = []
  const cmd = (name) => async (...args) => {
    calls.push([name, ...args.slice(1)])
    if (name === failAt) throw 'refused'
    return null
  }
  return { calls, cmds: { updateNode: cmd('updateNode'), setActions: cmd('setActions'), setNodeRange: cmd('setNodeRange'), setNodeWindow: cmd('setNodeWindow'), setNodeContext: cmd('setNodeContext') } }
}

test('a search node sends its settings, actions, range, window and context in order', async () => {
  const node = { id: 'node_1', nodeKind: 'search', searchPattern: 'a', mappingActions: [{ id: 'x' }] }
  const w = loadWorking(node)
  Object.assign(w, { pattern: 'b', extraPatterns: ['x', ' ', 'y'], extraReplacements: [''], range: { start: '12abc', end: 'zz' }, window: { startToken: 'BEGIN', endToken: '', linesBeforeStart: null, linesAfterEnd: null } })
  const { calls, cmds } = recorder()
  let baselinesAt = -1
  expect(await applySequence(cmds, 'ra_1', node, w, () => (baselinesAt = calls.length))).toEqual({ ok: true, search: true })
  expect(calls.map((c) => c[0])).toEqual(['updateNode', 'setActions', 'setNodeRange', 'setNodeWindow', 'setNodeContext'])
  expect(baselinesAt).toBe(3)
  expect(calls[0][1]).toBe('node_1')
  expect(calls[0][2]).toMatchObject({ pattern: 'b', extraPatterns: ['x', 'y'], extraReplacements: [], tableConfig: null, resultView: 'text' })
  // The working copy fills a blank capture ref from the group (0 here).
  expect(calls[1]).toEqual(['setActions', 'node_1', [{ id: 'x', captureRef: '0' }]])
  expect(calls[2]).toEqual(['setNodeRange', 'node_1', 12, null])
  expect(calls[3]).toEqual(['setNodeWindow', 'node_1', { startToken: 'BEGIN', endToken: '', linesBeforeStart: null, linesAfterEnd: null }])
  expect(calls[4]).toEqual(['setNodeContext', 'node_1', { linesBefore: 0, linesAfter: 0, concatenate: false, separator: '' }])
})

test('a table view without columns sends nothing', async () => {
  const node = { id: 'node_1' }
  const w = { ...loadWorking(node), resultView: 'table' }
  const { calls, cmds } = recorder()
  const out = await applySequence(cmds, 'ra_1', node, w)
  expect(out.ok).toBe(false)
  expect(out.warning[0]).toBe('Table configuration incomplete')
  expect(calls).toEqual([])
})

test('a report node is renamed without actions; a failing step ends the sequence', async () => {
  const report = { id: 'node_2', nodeKind: 'report', summary: 'Old' }
  const w = { ...loadWorking(report), summary: 'New' }
  const { calls, cmds } = recorder()
  expect(await applySequence(cmds, 'ra_1', report, w)).toEqual({ ok: true, search: false })
  expect(calls.map((c) => c[0])).toEqual(['updateNode', 'setNodeRange', 'setNodeWindow', 'setNodeContext'])
  expect(calls[1]).toEqual(['setNodeRange', 'node_2', null, null])
  const failing = recorder('setNodeRange')
  await expect(applySequence(failing.cmds, 'ra_1', { id: 'node_3' }, loadWorking({ id: 'node_3' }))).rejects.toBe('refused')
  expect(failing.calls.map((c) => c[0])).toEqual(['updateNode', 'setActions', 'setNodeRange'])
})
