// A reload of the page: the rows whose file and session the back end still
// holds come back with their flags; the others are left out.
import { test, expect, vi } from 'vitest'

const backEnd = vi.hoisted(() => ({
  files: new Map([['f1', { fileId: 'f1', filePath: '/logs/a.log', lineCount: 3 }], ['f3', { fileId: 'f3', filePath: '[command] ls', lineCount: 4 }]]),
  dirty: new Map([['ra_1', true], ['ra_3', false]]),
}))
vi.mock('../src/services/fileCommands.js', () => ({
  getFileMetadata: async (id) => {
    if (!backEnd.files.has(id)) throw `File not found: ${id}`
    return backEnd.files.get(id)
  },
  getLineLengths: async () => [5, 6, 7],
}))
vi.mock('../src/services/raCommands.js', () => ({
  isDirty: async (id) => {
    if (!backEnd.dirty.has(id)) throw `Session not found: ${id}`
    return backEnd.dirty.get(id)
  },
}))
const { createWorkspaceStore } = await import('../src/stores/workspace.js')

const row = (n, extra) => ({
  workspaceId: `w${n}`, fileId: `f${n}`, sourceType: 'file', sourcePath: `/logs/${n}.log`, generatedPath: null, sessionId: `ra_${n}`,
  sessionPath: null, dirty: false, enabled: true, openByDefault: true, autoRun: false, includeInBatch: true, status: 'ready', ...extra,
})

test('a snapshot restores the rows the back end still has, with their flags and the active row', async () => {
  const before = createWorkspaceStore()
  before.state.rows.push(
    { ...row(1, { sessionPath: '/f/a.tvfilter', openByDefault: false }), metadata: {}, lineLengths: [] },
    { ...row(2), metadata: {}, lineLengths: [] },
    { ...row(3, { sourceType: 'command', sourcePath: 'ls', autoRun: true }), metadata: {}, lineLengths: [] },
  )
  before.state.activeFileId = 'f3'
  const snap = JSON.parse(JSON.stringify(before.snapshot()))
  expect(snap.rows[0]).not.toHaveProperty('metadata')

  const after = createWorkspaceStore()
  expect(await after.restore(snap)).toBe(2)
  expect(after.state.rows.map((r) => [r.workspaceId, r.sessionId, r.dirty, r.openByDefault, r.sessionPath, r.sourceType, r.autoRun])).toEqual([
    ['w1', 'ra_1', true, false, '/f/a.tvfilter', 'file', false],
    ['w3', 'ra_3', false, true, null, 'command', true],
  ])
  expect(after.state.rows[0].metadata.filePath).toBe('/logs/a.log')
  expect(after.state.rows[0].lineLengths).toEqual({ perBucket: 1, maxima: [5, 6, 7] })
  expect(after.state.activeFileId).toBe('f3')
})

test.each([
  ['nothing kept', null],
  ['rows the back end lost', { activeFileId: 'f2', rows: [row(2)] }],
  ['a damaged snapshot', { rows: [null, { fileId: 7 }, 'x'] }],
])('%s restores no row', async (_, snap) => {
  const ws = createWorkspaceStore()
  expect(await ws.restore(snap)).toBe(0)
  expect([ws.state.rows, ws.state.activeFileId]).toEqual([[], null])
})
