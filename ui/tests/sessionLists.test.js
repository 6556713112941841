import { it, expect } from 'vitest'
import { userVarName, varTypeLabel, markerPlace, nodeLabels } from '../src/lib/sessionLists.js'
import { normaliseList } from '../src/lib/actionList.js'

it.each([
  ['%u:limit%', '%g:limit%'], [' myVar ', '%g:myVar%'], ['L: x', '%g:x%'], ['g:', ''], ['%g:%', ''], ['  ', ''], ['%%', '%g:%%%'],
])('user variable %j is stored as %j', (text, want) => expect(userVarName(text)).toBe(want))

it('labels variable types, marker places and nodes', () => {
  expect(['mapping', 'user', 'system', 'odd'].map(varTypeLabel)).toEqual(['Transformation', 'User', 'System', 'odd'])
  expect([markerPlace({ nodeId: 'root', lineIndex: 0 }), markerPlace({ nodeId: 'node_2', lineIndex: 9 })]).toEqual(['Line 1', 'Row 10'])
  expect(nodeLabels([{ id: 'root' }, { id: 'node_1', summary: '  Errors ' }, { id: 'node_2', summary: ' ' }])).toEqual({ root: 'Root File', node_1: 'Errors', node_2: 'node_2' })
})

it('gives macro actions ids of their own stem', () => {
  const out = normaliseList([{ id: 'a', captureGroup: 0, actionType: 'trim', params: {} }, { id: 'a', captureGroup: 0, captureRef: '', actionType: 'trim', params: {} }], 'macro_act')
  expect(out.map((a) => a.captureRef)).toEqual(['0', '0'])
  expect(out[1].id).toMatch(/^macro_act_\d+_\d+_[0-9a-z]{6}$/)
})
