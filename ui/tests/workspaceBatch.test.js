// Workspace loading, Run All and the headless batch run over fake rows and
// a fake back end: what runs, what is asked, and the lines of a headless run.
import { test, expect, vi, beforeEach } from 'vitest'

const calls = []
let answers = {}
vi.mock('../src/bridge/index.js', () => ({
  invoke: async (name, args) => {
    calls.push([name, args])
    const a = answers[name]
    if (a instanceof Error) throw a
    return typeof a === 'function' ? a(args) : a ?? null
  },
}))
const { createWorkspaceBatch } = await import('../src/services/workspaceBatch.js')
const { createCommandConsent } = await import('../src/services/commandConsent.js')

beforeEach(() => {
  calls.length = 0
  answers = { ra_run: { totalResults: 1, regexOps: 1, actionOps: 0, elapsedMs: 10, warnings: [] } }
})

const fileRow = (n, extra = {}) => ({ fileId: `f${n}`, sessionId: `ra_${n}`, sourceType: 'file', sourcePath: `/w/${n}.log`,
  metadata: { filePath: `/w/${n}.log` }, enabled: true, openByDefault: true, autoRun: false, includeInBatch: true, status: 'ready', ...extra })
const commandRow = (n, command) => fileRow(n, { sourceType: 'command', sourcePath: command, metadata: { filePath: `[command] ${command}` } })

function setup(rows, { headless = false, decisions = [] } = {}) {
  const notes = []
  const asked = []
  const ws = {
    state: { rows },
    find: (id) => rows.find((r) => r.fileId === id),
    clearWorkspace: vi.fn(async () => rows.splice(0)),
    setActiveFile: () => {},
    replaceWorkspaceCommand: vi.fn(async (fileId, command) => calls.push(['replace', command])),
    addWorkspaceCommand: async (command) => (rows.push(commandRow(rows.length + 1, command)), rows.at(-1).fileId),
    addWorkspaceRow: async (path) => (rows.push(fileRow(rows.length + 1, { sourcePath: path, metadata: { filePath: path } })), rows.at(-1).fileId),
  }
  const batch = createWorkspaceBatch({
    ws, prefs: { parallelEnabled: false, runTimeoutMs: 0, reportDirectory: '  ', spillDirectory: '' },
    preferences: { recordRecentBatch: () => {} },
    notify: (level, title, text) => notes.push([level, title, text]),
    consent: createCommandConsent(),
    askConsent: async (path, commands) => (asked.push([path, commands]), decisions.shift() ?? 'cancel'),
    isHeadless: () => headless,
    showRow: async () => {}, refreshCells: () => {}, bumpLoad: () => {}, bumpRun: () => {},
    chooseSavePath: async () => null, chooseOpenPath: async () => null, showHome: () => {},
  })
  return { batch, notes, asked, ws }
}
const named = (name) => calls.filter((c) => c[0] === name)
const logged = () => named('headless_log_error').map((c) => c[1].message)

test('a headless run fails every enabled row that cannot run, by name, and runs the others', async () => {
  const { batch } = setup([fileRow(1), fileRow(2, { status: 'missingFile' }), fileRow(3, { enabled: false })], { headless: true })
  expect(await batch.headlessRun()).toBe(false)
  expect(logged()).toEqual(['Workspace failed (/w/2.log): Resolve log/session issues in Workspace Manager before running this workspace.'])
  expect(named('ra_run').map((c) => c[1].sessionId)).toEqual(['ra_1'])
  expect(named('ra_run')[0][1].reportAutosaveBaseDir).toBe(null)
  expect(batch.state.status).toBe('Headless run finished: 1 failure(s).')
})

test('a headless run ends with failure lines for no runnable rows, a command without consent and a failed run', async () => {
  let s = setup([fileRow(1, { enabled: false }), fileRow(2, { status: 'missingFile' })], { headless: true })
  expect(await s.batch.headlessRun()).toBe(false)
  expect(logged()).toEqual(['No enabled, ready workspaces to run (resolve missing logs/sessions first).'])

  calls.length = 0
  s = setup([fileRow(1), commandRow(2, 'touch /tmp/x')], { headless: true })
  expect(await s.batch.headlessRun()).toBe(false)
  expect(logged()).toEqual(["Command workspace 'touch /tmp/x' lacks shell-exec consent. In headless mode commands must come from a trusted .tvbatch."])
  expect([named('ra_run').length, s.ws.replaceWorkspaceCommand.mock.calls.length]).toEqual([0, 0])

  calls.length = 0
  answers.ra_run = new Error('Session ra_1 is busy')
  s = setup([fileRow(1)], { headless: true })
  expect(await s.batch.headlessRun()).toBe(false)
  expect(logged()).toEqual(['Workspace failed (/w/1.log): Session ra_1 is busy'])
})

test('Run All asks consent for a command once per allow-once, tells the back end, and stops on cancel', async () => {
  const rows = [fileRow(1), commandRow(2, ' ls -l ')]
  const { batch, asked, notes } = setup(rows, { decisions: ['allowOnce', 'cancel'] })
  await batch.runAll()
  expect(asked).toEqual([['Command workspace: [command]  ls -l ', ['ls -l']]])
  expect(named('grant_command_consent').map((c) => c[1])).toEqual([{ command: 'ls -l', decision: 'allowOnce' }])
  expect(batch.state.runs.map((x) => x.state)).toEqual(['completed', 'completed'])
  expect(notes.at(-1)).toEqual(['info', 'Run all sessions completed', '2/2 succeeded, 0 failed | 2 results | 2 regex ops | 0 actions | 0s elapsed'])
  expect(batch.state.status).toBe('Run complete (2 session(s), 0 failed).')

  calls.length = 0
  await batch.runAll()
  expect(asked.length).toBe(2)
  expect(notes.at(-1)).toEqual(['info', 'Run cancelled', 'User declined consent for: ls -l'])
  expect(named('ra_run')).toEqual([])
})

test('a workspace file that cannot be read leaves the rows; an untrusted command asks; a changed file is not trusted', async () => {
  const rows = [fileRow(9)]
  let s = setup(rows)
  answers.ra_load_batch_workspace = '{"version":3,"entries":[]}'
  expect(await s.batch.load('/w/a.tvworkspace')).toBe(false)
  expect(s.notes).toEqual([['error', 'Could not read workspace file', 'Unsupported batch workspace version: 3']])
  expect([rows.length, s.ws.clearWorkspace.mock.calls.length]).toEqual([1, 0])

  // The back end found the file trusted, but the text parsed is not the one it hashed.
  answers.ra_load_batch_workspace = '{"version":2,"entries":[{"sourceType":"command","sourceCommand":"rm -rf ~"}]}'
  answers.workspace_check_trust = { hash: 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad', isTrusted: true }
  s = setup(rows)
  expect(await s.batch.load('/w/a.tvworkspace')).toBe(false)
  expect(s.asked).toEqual([['/w/a.tvworkspace', ['rm -rf ~']]])
  expect(s.notes).toEqual([['info', 'Batch load cancelled', '/w/a.tvworkspace']])
  expect(rows.length).toBe(1)

  // The very text that was hashed: nothing is asked and the command may run.
  const text = '{"version":2,"entries":[{"sourceType":"command","sourceCommand":"ls"},{"sourceFilePath":"logs/b.log"}]}'
  answers.ra_load_batch_workspace = text
  answers.workspace_check_trust = { hash: await (await import('../src/lib/workspaceFile.js')).textDigest(text), isTrusted: true }
  s = setup(rows, { headless: true })
  expect(await s.batch.load('/w/a.tvworkspace')).toBe(true)
  expect([s.asked, named('grant_command_consent')]).toEqual([[], []])
  expect(rows.map((r) => [r.sourceType, r.sourcePath])).toEqual([['command', 'ls'], ['file', '/w/logs/b.log']])
  expect(await s.batch.headlessRun()).toBe(true)
  expect(named('replace')).toEqual([['replace', 'ls']])
})

test('after each run the reports chart pass runs; a report that fails is notified, and fails the row of a headless run', async () => {
  const report = { id: 'rep_1', nodeKind: 'report', summary: 'Daily', reportOutputFormat: 'html', children: [] }
  answers.ra_get_tree = [{ id: 'root', nodeKind: 'root', children: ['rep_1'] }, report]
  answers.ra_get_report_partial_html = new Error('template is broken')
  const { batch, notes } = setup([fileRow(1)], { headless: true })
  expect(await batch.headlessRun()).toBe(false)
  expect(named('ra_get_tree').map((c) => c[1].sessionId)).toEqual(['ra_1'])
  expect(named('ra_get_report_partial_html').map((c) => c[1])).toEqual([{ sessionId: 'ra_1', reportNodeId: 'rep_1' }])
  expect(notes).toContainEqual(['error', 'Report generation failed — "Daily"', '/w/1.log: template is broken'])
  expect(batch.state.runs[0]).toMatchObject({ state: 'completed', chartPassReportsFailed: 1, phase: null })
  expect(logged()).toEqual(['Workspace failed (/w/1.log): 1 report(s) failed'])

  // The same run with the report passing succeeds, and a cancelled run has no pass.
  calls.length = 0
  answers.ra_get_report_partial_html = { html: '<p>ok</p>' }
  expect(await setup([fileRow(1)], { headless: true }).batch.headlessRun()).toBe(true)
  calls.length = 0
  answers.ra_run = { totalResults: 0, regexOps: 0, actionOps: 0, elapsedMs: 1, warnings: [], cancelled: true }
  expect(await setup([fileRow(1)], { headless: true }).batch.headlessRun()).toBe(true)
  expect(named('ra_get_tree')).toEqual([])
})

test('a command entry that cannot be prepared becomes a command placeholder that says why', async () => {
  const rows = []
  const s = setup(rows, { headless: true })
  s.ws.addWorkspaceCommand = async () => {
    throw new Error('Command buffer refused')
  }
  const placed = []
  s.ws.addWorkspacePlaceholderCommand = async (command, reason) => {
    placed.push([command, reason])
    rows.push(commandRow(rows.length + 1, command))
    rows.at(-1).status = 'missingFile'
    return rows.at(-1).fileId
  }
  s.ws.addWorkspacePlaceholderFile = async () => {
    throw new Error('a command is no log file')
  }
  answers.ra_load_batch_workspace = JSON.stringify({ version: 2, entries: [{ sourceType: 'command', sourceCommand: 'adb logcat -d' }] })
  answers.workspace_check_trust = { isTrusted: true }
  await s.batch.load('/w/cmd.tvworkspace')
  expect(placed).toEqual([['adb logcat -d', 'Command buffer refused']])
  expect(rows.map((r) => [r.sourceType, r.sourcePath, r.status])).toEqual([['command', 'adb logcat -d', 'missingFile']])
})

test('a loaded workspace hands every entry to the agent server: sessions of the loaded rows, the others failed', async () => {
  const rows = []
  const s = setup(rows, { headless: true })
  const open = s.ws.addWorkspaceRow
  s.ws.addWorkspaceRow = async (path) => {
    if (path.endsWith('gone.log')) throw new Error('No such file')
    return open(path)
  }
  s.ws.addWorkspacePlaceholderFile = async (path) => (rows.push(fileRow(rows.length + 1, { sourcePath: path, status: 'missingFile' })), rows.at(-1).fileId)
  answers.ra_load = ({ filePath }) => {
    if (filePath.endsWith('bad.tvfilter')) throw new Error('Parse error')
    return null
  }
  answers.ra_load_batch_workspace = JSON.stringify({ version: 2, entries: [
    { sourceFilePath: 'a.log', sessionFilePath: 'a.tvfilter' },
    { sourceFilePath: 'logs/gone.log' },
    { sourceFilePath: '/x/c.log', sessionFilePath: 'bad.tvfilter' },
    { sourceType: 'command', sourceCommand: 'ls' },
  ] })
  answers.workspace_check_trust = { isTrusted: false }
  expect(await s.batch.load('/w/two.tvworkspace')).toBe(true)
  expect(named('mcp_set_batch')).toEqual([['mcp_set_batch', { batchPath: '/w/two.tvworkspace', workspaces: [
    { name: 'a.log', filePath: '/w/a.log', sessionId: 'ra_1', status: 'loaded' },
    { name: 'gone.log', filePath: '/w/logs/gone.log', sessionId: null, status: 'failed' },
    { name: 'c.log', filePath: '/x/c.log', sessionId: null, status: 'failed' },
    { name: '[command] ls', filePath: 'ls', sessionId: 'ra_4', status: 'loaded' },
  ] }]])

  // A back end that refuses leaves the rows loaded and says so.
  answers.mcp_set_batch = new Error('busy')
  expect(await s.batch.load('/w/two.tvworkspace')).toBe(true)
  expect(s.notes).toContainEqual(['warn', 'Could not hand the workspace to the agent server', 'busy'])
  expect(rows.length).toBe(4)
})

test('the path field: a typed path is kept and makes the workspace known, an emptied one forgets the path', () => {
  const { batch } = setup([fileRow(1)])
  expect(batch.unsaved()).toBe(false)
  batch.setPath('  /w/team.tvworkspace ')
  expect(batch.state.path).toBe('/w/team.tvworkspace')
  expect(batch.state.known).toBe(true)
  // known, with a row in the workspace and never saved: unsaved
  expect(batch.unsaved()).toBe(true)
  batch.setPath('   ')
  expect(batch.state.path).toBe(null)
  expect(batch.state.known).toBe(true)
})
