import { describe, it, expect } from 'vitest'
import { newId, normaliseList, resolvePath, addAction, replaceParams, deleteAction, deleteInBranch, moveAction, moveInBranch, pasteAction, reassignGroup,
  groupOpenings, remapForPattern } from '../src/lib/actionList.js'

const act = (id, ref, actionType = 'prefix', params = {}) => ({ id, captureGroup: Number(String(ref).split('.')[0]) || 0, captureRef: ref, actionType, params })
const refs = (list) => list.map((a) => `${a.id}@${a.captureRef}`)

describe('ids and the working copy', () => {
  it('draws ids of the local form again while taken', () => {
    let calls = 0
    const random = () => (calls++ < 6 ? 0 : 0.5)
    const list = [act('local_5_1_000000', '1')]
    const id = newId(list, { now: () => 5, random })
    expect(id).toMatch(/^local_5_\d+_[0-9a-z]{6}$/)
    expect(id).not.toBe('local_5_1_000000')
  })

  it('fills blank refs and renews blank or repeated ids', () => {
    const out = normaliseList([{ id: 'a', captureGroup: 2, captureRef: ' ', actionType: 'trim', params: {} }, { id: 'a', captureGroup: 1, captureRef: '1', actionType: 'trim', params: {} },
      { id: '', captureGroup: 0, actionType: 'trim', params: {} }])
    expect(out[0]).toMatchObject({ id: 'a', captureRef: '2' })
    expect(out[1].id).toMatch(/^local_/)
    expect(out[2]).toMatchObject({ captureRef: '0' })
    expect(out[2].id).toMatch(/^local_/)
  })
})

describe('branches', () => {
  const tree = () => [act('c', '1', 'conditional', { trueActions: [act('t1', '1'), act('t2', '1')] })]
  it('adds into a missing false branch when asked and refuses a broken path', () => {
    const list = tree()
    const a = addAction(list, '1', 'splitCapture', [{ conditionalId: 'c', branch: 'false' }])
    expect(list[0].params.falseActions).toEqual([a])
    expect(addAction(list, '1', 'trim', [{ conditionalId: 'gone', branch: 'true' }])).toBeNull()
    expect(resolvePath(list, [{ conditionalId: 't1', branch: 'true' }])).toBeNull()
  })

  it('edits, moves and deletes inside a branch', () => {
    const list = tree()
    const path = [{ conditionalId: 'c', branch: 'true' }]
    expect(replaceParams(list, { path, id: 't2' }, { text: 'x' })).toBe(true)
    moveInBranch(list, path, 't2', -1)
    expect(list[0].params.trueActions.map((a) => [a.id, a.params.text])).toEqual([['t2', 'x'], ['t1', undefined]])
    deleteInBranch(list, path, 't2')
    expect(list[0].params.trueActions.map((a) => a.id)).toEqual(['t1'])
  })
})

describe('top-level edits', () => {
  it('deleting a duplicate takes its slots unless another duplicate provides them', () => {
    const list = [act('d', '1', 'duplicate', { amount: 2 }), act('s1', '1.1'), act('s2', '1.2'), act('o', '2.1')]
    deleteAction(list, 0)
    expect(refs(list)).toEqual(['o@2.1'])
    const kept = [act('d', '1', 'duplicate', { amount: 2 }), act('e', '1', 'duplicate', {}), act('s1', '1.1'), act('s2', '1.2')]
    deleteAction(kept, 0)
    expect(refs(kept)).toEqual(['e@1', 's1@1.1'])
  })

  it('moves only among actions of the same ref', () => {
    const list = [act('a', '1'), act('x', '2'), act('b', '1')]
    moveAction(list, 0, 1)
    expect(list.map((a) => a.id)).toEqual(['b', 'x', 'a'])
    moveAction(list, 0, -1)
    expect(list.map((a) => a.id)).toEqual(['b', 'x', 'a'])
  })

  it('pastes after the chosen action, after the group, or at the end', () => {
    const list = [act('a', '1'), act('b', '2'), act('c', '1')]
    const cond = act('k', '1', 'conditional', { trueActions: [act('n', '1')] })
    const below = pasteAction(list, cond, '1', 'a')
    expect(list.indexOf(below)).toBe(1)
    expect(below.id).not.toBe('k')
    expect(below.params.trueActions[0].id).not.toBe('n')
    const group = pasteAction(list, act('z', '3'), '2')
    expect(list.indexOf(group)).toBe(3)
    const empty = pasteAction(list, act('z', '3'), '5')
    expect(list.at(-1)).toBe(empty)
    expect([empty.captureGroup, empty.captureRef]).toEqual([5, '5'])
    expect(pasteAction(list, null, '1')).toBeNull()
  })

  it.each([
    ['%g:count%', 'assignGlobalVar', '%g:count%'], ['  name  ', 'assignGlobalVar', '%g:name%'], ['   ', 'assignGlobalVar', ''], ['%g:x%', 'assignLocalVar', '%l:x%'],
  ])('pasting varName %j of %s gives %j', (v, type, want) => {
    expect(pasteAction([], act('v', '1', type, { varName: v }), '1').params.varName).toBe(want)
  })

  it('reassigns a group with its slots', () => {
    const list = [act('a', '3'), act('b', '3.1'), act('c', '30')]
    expect(reassignGroup(list, '3', 3)).toBe(false)
    expect(reassignGroup(list, 'a.1', 2)).toBe(false)
    reassignGroup(list, '3', 5)
    expect(list.map((a) => [a.captureGroup, a.captureRef])).toEqual([[5, '5'], [5, '5.1'], [30, '30']])
  })
})

describe('remapping when groups move', () => {
  it.each([
    ['a(b)(c)', 2], ['(?:x)(?<n>y)(?=z)', 1], ['\\(x\\)[(]()', 1], ['(?i)(a)(?m:b)', 1], ['', 0],
  ])('%j has %d groups', (p, n) => expect(groupOpenings(p).length).toBe(n))

  it('shifts actions of a group that moved behind a new one', () => {
    const out = remapForPattern([act('a', '1'), act('b', '1.2'), act('z', '0')], 'id=(\\d+)', '(\\w+) id=(\\d+)')
    expect(out.list.map((a) => [a.captureGroup, a.captureRef])).toEqual([[2, '2'], [2, '2.2'], [0, '0']])
    expect(out.notice[1]).toBe('Capture groups auto-shifted')
    expect(out.notice[2]).toBe('Action assignments updated to match the new capture group positions (1 → 2 groups).')
  })

  it('removes actions whose group is gone', () => {
    const out = remapForPattern([act('a', '1'), act('b', '2'), act('z', '0')], '(a)(b)', 'ab')
    expect(refs(out.list)).toEqual(['z@0'])
    expect(out.notice).toEqual(['warning', 'Capture groups remapped', 'Action assignments updated. 2 action(s) removed because their capture group no longer exists.'])
  })

  it('leaves the list alone when the shift is ambiguous or the count is the same', () => {
    const list = [act('a', '1')]
    const out = remapForPattern(list, '(?:a)(b)', '(a)(b)(c)')
    expect(out.list).toBe(list)
    expect(out.notice[1]).toBe('Capture group count changed')
    expect(remapForPattern(list, '(a)', '(b)')).toBeNull()
    // A new node's empty pattern had no groups: actions added since keep their groups, silently.
    expect(remapForPattern([act('a', '3')], '', '(a)(b)(c)')).toBeNull()
  })
})
