// The quit flow of the application's life cycle over a fake bridge: nothing
// unsaved quits at once; unsaved sessions (by the back end or by an open
// editor) and an unsaved workspace ask first; Save All & Quit saves each
// session to its filter file and quits, and a save left without a path
// keeps the program running.
import { describe, it, expect, beforeEach, vi } from 'vitest'

const calls = []
let dirty = new Set()
let pickedPath = null
vi.mock('../src/bridge/index.js', () => ({
  invoke: async (name, args) => {
    calls.push([name, args])
    if (name === 'ra_is_dirty') return dirty.has(args.sessionId)
    return null
  },
  openDialog: async () => null,
  saveDialog: async () => null,
}))
vi.mock('../src/services/pathChooser.js', () => ({ choosePath: async () => pickedPath, filterFileFilters: [] }))
const { createAppLifecycle } = await import('../src/services/appLifecycle.js')

function setUp({ rows, workspaceUnsaved = false }) {
  const state = { rows }
  const ws = {
    state,
    updateEntrySessionPath: (fileId, path) => (state.rows.find((r) => r.fileId === fileId).sessionPath = path),
    setDirtyState: () => {},
    find: (fileId) => state.rows.find((r) => r.fileId === fileId),
  }
  const batch = { unsaved: () => workspaceUnsaved, save: async () => true, state: {} }
  const preferences = { savePreferencesNow: async () => calls.push(['savePreferencesNow']), recordRecentLogSession: () => {} }
  const life = createAppLifecycle({ ws, batch, preferences, notify: () => {}, refreshCells: () => {}, selectTab: async () => {}, hideTab: () => {} })
  return life
}
const row = (n, sessionPath = null) => ({ fileId: `f${n}`, sessionId: `ra_${n}`, sourceType: 'file', sourcePath: `/logs/${n}.log`, sessionPath })
const exits = () => calls.filter(([name]) => name === 'exit_app')

describe('the quit flow', () => {
  beforeEach(() => {
    calls.length = 0
    dirty = new Set()
    pickedPath = null
  })

  it('quits at once, preferences saved first, when nothing is unsaved', async () => {
    const life = setUp({ rows: [row(1), row(2)] })
    await life.onCloseRequest()
    expect(life.quit.open).toBe(false)
    expect(calls.slice(-2)).toEqual([['savePreferencesNow'], ['exit_app', { code: 0 }]])
  })

  it.each([
    ['a session changed in the back end', () => dirty.add('ra_2'), false, 1],
    ['an editor with unsaved edits', (life) => life.onDirtyChanged('f1', true), false, 1],
    ['two changed sessions and the workspace', () => dirty.add('ra_1').add('ra_2'), true, 2],
    ['the workspace only', () => {}, true, 0],
  ])('asks before quitting with %s', async (_, change, workspaceUnsaved, count) => {
    const life = setUp({ rows: [row(1), row(2)], workspaceUnsaved })
    await change(life)
    await life.onCloseRequest()
    expect(life.quit).toMatchObject({ open: true, dirtyCount: count, workspaceUnsaved })
    expect(exits()).toEqual([])
  })

  it('saves each changed session to its filter file, then quits', async () => {
    const life = setUp({ rows: [row(1, '/f/one.tvfilter'), row(2)] })
    dirty.add('ra_1')
    await life.onCloseRequest()
    await life.saveAllAndQuit()
    expect(calls.filter(([name]) => name === 'ra_save')).toEqual([['ra_save', { sessionId: 'ra_1', filePath: '/f/one.tvfilter', stripAiNodes: false }]])
    expect(exits()).toEqual([['exit_app', { code: 0 }]])
    expect(life.quit.open).toBe(false)
  })

  it('keeps running when a session without a filter file is given no path', async () => {
    const life = setUp({ rows: [row(1)] })
    dirty.add('ra_1')
    await life.onCloseRequest()
    await life.saveAllAndQuit()
    expect(calls.filter(([name]) => name === 'ra_save')).toEqual([])
    expect(exits()).toEqual([])
    expect(life.quit).toMatchObject({ open: false, busy: false })
  })

  it('a second close request after the decision to quit exits without asking', async () => {
    const life = setUp({ rows: [row(1)] })
    dirty.add('ra_1')
    await life.onCloseRequest()
    life.discardAndQuit()
    await vi.waitFor(() => expect(exits()).toHaveLength(1))
    await life.onCloseRequest()
    expect(exits()).toHaveLength(2)
  })
})
