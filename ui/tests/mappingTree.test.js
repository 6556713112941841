import { it, expect } from 'vitest'
import { buildTree } from '../src/lib/mappingTree.js'

const act = (id, ref, actionType = 'prefix', params = {}) => ({ id, captureGroup: Number(String(ref).split('.')[0]) || 0, captureRef: ref, actionType, params })
const shape = (rows) => rows.map((r) => (r.children.length ? [r.label, shape(r.children)] : r.label))

it('lists groups 0 to max with names, duplicate slots and unlisted bare names left out', () => {
  const list = [act('d', '1', 'duplicate', { amount: 2 }), act('p', '1.2', 'prefix', { text: 'x' }), act('n', 'name', 'trim')]
  expect(shape(buildTree(list, { maxCaptureGroups: 3, captureNames: [null, 'time', null, null] }))).toEqual([
    '$0 (whole match)', ['$1 (time)', ['Duplicate: 2', '$1.1', ['$1.2', ['Prefix: "x"']]]], '$2', '$3',
  ])
})

it('nests If/Else branches with a greyed false branch while else is off', () => {
  const cond = act('c', '1', 'conditional', { trueActions: [act('t', '1', 'toUpper')], falseActions: [act('f', '1', 'toLower')] })
  const [, g1] = buildTree([cond], { maxCaptureGroups: 1 })
  const row = g1.children[0]
  expect(row.children.map((b) => [b.label, b.disabled, b.children.map((c) => c.label)])).toEqual([['true', false, ['ToUpper']], ['false', true, []]])
  expect(row.children[0].children[0]).toMatchObject({ actionIndex: -1, branchPath: [{ conditionalId: 'c', branch: 'true' }] })
})

it('counts positions per group for the move entries', () => {
  const rows = buildTree([act('a', '1'), act('x', '2'), act('b', '1')], { maxCaptureGroups: 2 })
  expect(rows[1].children.map((r) => [r.actionId, r.actionIndex, r.position, r.count])).toEqual([['a', 0, 0, 2], ['b', 2, 1, 2]])
})

it('groups a multi-pattern node by pattern', () => {
  const rows = buildTree([act('s', 'b.1.2', 'trim')], { extraPatterns: 1, byScope: [[null, 'x'], [null]] })
  expect(shape(rows)).toEqual([['Pattern a:', ['$a.0 (whole match, pattern a)', '$a.1 (x)']], ['Pattern b:', ['$b.0 (whole match, pattern b)', ['$b.1', [['$b.1.2', ['Trim']]]]]]])
})
