// Headless batch runs over workspace files: the hidden page loads the file,
// runs every enabled row and ends the process with 0, or with 1 and a
// "[Sablemoor] " line naming what failed. Command rows run only when the
// file is trusted; the back end refuses a command without consent anyway.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, readdirSync, existsSync, readFileSync } from 'node:fs'
import { createHash } from 'node:crypto'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startSablemoor, runSablemoor } from './harness.mjs'
import { chromiumPath } from './browser.mjs'

const skip = chromiumPath() ? false : 'chromium is not installed'
const dir = mkdtempSync(join(tmpdir(), 'sablemoor-ui-workspace-'))
const browserTmp = join(dir, 'tmp')
mkdirSync(browserTmp)
const headless = { SABLEMOOR_SHELL: 'headless', SABLEMOOR_CHROMIUM: chromiumPath() ?? '', TMPDIR: browserTmp }

// Two logs with a filter each; each filter has one plain-text report.
before(async () => {
  writeFileSync(join(dir, 'a.log'), 'INFO a\nERROR alpha\n')
  writeFileSync(join(dir, 'b.log'), 'ERROR beta\nINFO b\nERROR gamma\n')
  const app = await startSablemoor()
  try {
    for (const name of ['a', 'b']) {
      const meta = await app.call('open_file', { path: join(dir, `${name}.log`) })
      const sessionId = await app.call('ra_create_session', { fileId: meta.fileId })
      const search = await app.call('ra_add_node', { sessionId, parentId: 'root', pattern: 'ERROR (\\w+)', replacement: '$1', searchType: 'pcre2' })
      const report = await app.call('ra_add_report', { sessionId, name: `Errors ${name}` })
      const n = Number(report.slice(5))
      await app.call('ra_set_template_doc', { sessionId, nodeId: `node_${n + 1}`, doc: `<p>{{report:searchResults nodeId="${search}"}}</p>` })
      await app.call('ra_set_report_output_format', { sessionId, reportNodeId: report, outputFormat: 'plainText' })
      await app.call('ra_set_generated_auto_save', { sessionId, generatedNodeId: `node_${n + 2}`, enabled: true, pathPattern: `errors-${name}` })
      await app.call('ra_save', { sessionId, filePath: join(dir, `${name}.tvfilter`), stripAiNodes: false })
    }
  } finally {
    await app.stop()
  }
})
after(() => rmSync(dir, { recursive: true, force: true }))

const fileEntry = (log, extra = {}) => ({ sourceType: 'file', sourceFilePath: log, sessionFilePath: log.replace(/\.log$/, '.tvfilter'), ...extra })
function workspace(name, entries) {
  const path = join(dir, name)
  writeFileSync(path, JSON.stringify({ version: 2, entries }, null, 2))
  return path
}
const batch = (path, env = {}, extra = []) => runSablemoor(['--batch', '--batchfile', path, ...extra], { env: { ...headless, ...env } })
const lines = (stderr) => stderr.split('\n').filter((l) => l.startsWith('[Sablemoor] '))

test('two log rows run headless, end with 0 and write their reports', { skip, timeout: 120000 }, async () => {
  const reports = join(dir, 'reports-two')
  mkdirSync(reports)
  const path = workspace('two.tvworkspace', [fileEntry('a.log'), fileEntry('b.log', { unknownKey: 1 })])
  const r = await batch(path, {}, ['--reportdir', reports])
  assert.equal(r.code, 0, r.stderr)
  assert.deepEqual(lines(r.stderr), [])
  assert.deepEqual(readdirSync(reports).sort(), ['errors-a.txt', 'errors-b.txt'])
  assert.equal(readFileSync(join(reports, 'errors-a.txt'), 'utf8'), 'alpha')
  assert.equal(readFileSync(join(reports, 'errors-b.txt'), 'utf8'), 'beta\ngamma')
  // The browser's profile is gone (the reports' private folder stays).
  assert.deepEqual(readdirSync(browserTmp).filter((n) => n !== `sablemoor-${process.getuid()}`), [])
})

test('rows that cannot run end the batch with 1 and a line naming them', { skip, timeout: 120000 }, async () => {
  const cases = [
    ['disabled.tvworkspace', [fileEntry('a.log', { enabled: false }), fileEntry('b.log', { enabled: false })],
      ['[Sablemoor] No enabled, ready workspaces to run (resolve missing logs/sessions first).']],
    ['missing.tvworkspace', [fileEntry('a.log'), { sourceType: 'file', sourceFilePath: 'gone.log' }],
      [`[Sablemoor] Workspace failed (${join(dir, 'gone.log')}): Resolve log/session issues in Workspace Manager before running this workspace.`]],
  ]
  for (const [name, entries, want] of cases) {
    const r = await batch(workspace(name, entries))
    assert.equal(r.code, 1, `${name}: ${r.stderr}`)
    assert.deepEqual(lines(r.stderr), want, name)
  }
  const broken = join(dir, 'v3.tvworkspace')
  writeFileSync(broken, '{"version": 3, "entries": []}')
  const r = await batch(broken)
  assert.equal(r.code, 1, r.stderr)
  assert.deepEqual(lines(r.stderr), ['[Sablemoor] Workspace could not be opened or contained no loadable sessions.'])
})

test('a command row runs only from a trusted workspace file', { skip, timeout: 120000 }, async () => {
  const marker = join(dir, 'ran-marker')
  const command = `touch '${marker}'`
  const path = workspace('cmd.tvworkspace', [fileEntry('a.log'), { sourceType: 'command', sourceCommand: command }])
  const prefsDir = join(dir, 'prefs')
  mkdirSync(prefsDir)

  const untrusted = await batch(path, { WOX_TV_PREFS_DIR: prefsDir })
  assert.equal(untrusted.code, 1, untrusted.stderr)
  assert.deepEqual(lines(untrusted.stderr),
    [`[Sablemoor] Command workspace '${command}' lacks shell-exec consent. In headless mode commands must come from a trusted .tvbatch.`])
  assert.equal(existsSync(marker), false)

  const digest = createHash('sha256').update(readFileSync(path)).digest('hex')
  writeFileSync(join(prefsDir, 'preferences.tvpref'), JSON.stringify({ workspace: { trusted_tvbatch_hashes: [digest] } }))
  const trusted = await batch(path, { WOX_TV_PREFS_DIR: prefsDir })
  assert.equal(trusted.code, 0, trusted.stderr)
  assert.deepEqual(lines(trusted.stderr), [])
  assert.equal(existsSync(marker), true)
})

test('the back end runs no command without a grant for its text', async () => {
  const app = await startSablemoor()
  try {
    const marker = join(dir, 'bridge-marker')
    const command = `touch '${marker}'`
    const refused = { status: 400, body: { error: 'Shell-command consent not granted. Use Workspace Manager → Run All to grant consent first.' } }
    assert.deepEqual(await app.invoke('run_command_capture', { command }), refused)
    assert.deepEqual(await app.invoke('run_command_to_temp_file', { command }), refused)
    assert.equal(existsSync(marker), false)
    assert.deepEqual(await app.invoke('grant_command_consent', { command, decision: 'allowOnce' }), { status: 200, body: null })
    assert.equal((await app.invoke('run_command_capture', { command })).status, 200)
    assert.equal(existsSync(marker), true)
    assert.deepEqual(await app.invoke('run_command_capture', { command }), refused)
  } finally {
    await app.stop()
  }
})
