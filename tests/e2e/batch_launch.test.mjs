// Headless batch start-up over the paths of its command line: a missing
// report folder is made so the batch's reports are written, one that cannot
// be there fails the batch with 1, and a workspace file that is not a
// regular file (a FIFO above all) is refused before it is read. MCP server
// mode reads its workspace file under the same rule.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { spawn, execFileSync } from 'node:child_process'
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, readdirSync, readFileSync, truncateSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { binary, isolatedEnv, removeHome, startSablemoor, freePort } from './harness.mjs'
import { chromiumPath } from './browser.mjs'

const skip = chromiumPath() ? false : 'chromium is not installed'
const dir = mkdtempSync(join(tmpdir(), 'sablemoor-batch-launch-'))
const browserTmp = join(dir, 'tmp')
mkdirSync(browserTmp)
const headless = { SABLEMOOR_SHELL: 'headless', SABLEMOOR_CHROMIUM: chromiumPath() ?? '', TMPDIR: browserTmp }
const logPath = join(dir, 'app.log')
const filterPath = join(dir, 'errors.tvfilter')

// A log and a filter whose one plain-text report auto-saves to the report
// folder (the path pattern `pattern`, relative to it).
async function saveFilter(path, pattern) {
  const app = await startSablemoor()
  try {
    const meta = await app.call('open_file', { path: logPath })
    const sessionId = await app.call('ra_create_session', { fileId: meta.fileId })
    const search = await app.call('ra_add_node', { sessionId, parentId: 'root', pattern: 'ERROR (\\w+)', replacement: '$1', searchType: 'pcre2' })
    const report = await app.call('ra_add_report', { sessionId, name: 'Errors' })
    const n = Number(report.slice(5))
    await app.call('ra_set_template_doc', { sessionId, nodeId: `node_${n + 1}`, doc: `<p>{{report:searchResults nodeId="${search}"}}</p>` })
    await app.call('ra_set_report_output_format', { sessionId, reportNodeId: report, outputFormat: 'plainText' })
    await app.call('ra_set_generated_auto_save', { sessionId, generatedNodeId: `node_${n + 2}`, enabled: true, pathPattern: pattern })
    await app.call('ra_save', { sessionId, filePath: path, stripAiNodes: false })
  } finally {
    await app.stop()
  }
}

before(async () => {
  writeFileSync(logPath, 'INFO a\nERROR alpha\nERROR beta\n')
  await saveFilter(filterPath, 'errors')
})
after(() => rmSync(dir, { recursive: true, force: true }))

// Runs sablemoor to its end; a process still running after `ms` is killed
// and answered as { code: null, killed: true }, so that a start that hangs
// fails its test instead of holding the suite.
function runToEnd(args, env, ms = 60000) {
  const { env: fullEnv, home } = isolatedEnv(env)
  return new Promise((resolveRun, reject) => {
    const proc = spawn(binary, args, { env: fullEnv, stdio: ['ignore', 'pipe', 'pipe'] })
    let stdout = ''
    let stderr = ''
    let killed = false
    const timer = setTimeout(() => {
      killed = true
      proc.kill('SIGKILL')
    }, ms)
    proc.stdout.on('data', (d) => (stdout += d))
    proc.stderr.on('data', (d) => (stderr += d))
    proc.on('error', reject)
    proc.on('close', (code, signal) => {
      clearTimeout(timer)
      removeHome(home)
      resolveRun({ code, signal, stdout, stderr, killed })
    })
  })
}

const sablemoorLines = (stderr) => stderr.split('\n').filter((l) => l.startsWith('[Sablemoor] '))

test('a missing --reportdir is made and the batch writes its report there', { skip, timeout: 120000 }, async () => {
  const reports = join(dir, 'made', 'reports')
  const r = await runToEnd(['--batch', '--logfile', logPath, '--session', filterPath, '--reportdir', reports], headless)
  assert.equal(r.code, 0, r.stderr)
  assert.deepEqual(sablemoorLines(r.stderr), [])
  assert.ok(r.stderr.includes(`[batch] created the report folder "${reports}"\n`), r.stderr)
  assert.deepEqual(readdirSync(reports), ['errors.txt'])
  assert.equal(readFileSync(join(reports, 'errors.txt'), 'utf8'), 'alpha\nbeta')
})

test('a workspace file that starts with a UTF-8 byte-order mark runs its batch', { skip, timeout: 120000 }, async () => {
  const reports = join(dir, 'bom-reports')
  mkdirSync(reports)
  const workspace = join(dir, 'wbom.tvworkspace')
  const doc = { version: 2, entries: [{ sourceFilePath: logPath, sessionFilePath: filterPath }] }
  writeFileSync(workspace, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(JSON.stringify(doc))]))
  const r = await runToEnd(['--batch', '--batchfile', workspace, '--reportdir', reports], headless)
  assert.equal(r.code, 0, r.stderr)
  assert.deepEqual(sablemoorLines(r.stderr), [])
  assert.equal(readFileSync(join(reports, 'errors.txt'), 'utf8'), 'alpha\nbeta')
})

test('MCP server mode loads a workspace file that starts with a byte-order mark', async () => {
  const workspace = join(dir, 'mcp-bom.tvworkspace')
  const doc = { version: 2, entries: [{ sourceFilePath: logPath }] }
  writeFileSync(workspace, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(JSON.stringify(doc))]))
  const port = await freePort()
  // The server runs until it is ended: it is ended once it has started.
  const { env: fullEnv, home } = isolatedEnv({ SABLEMOOR_SHELL: 'none', TARNVALE_MCP_TOKEN: 'tok' })
  const proc = spawn(binary, ['--mcp', '--batchfile', workspace, '--port', String(port)], { env: fullEnv, stdio: ['ignore', 'pipe', 'pipe'] })
  let stderr = ''
  try {
    await new Promise((resolveStart, reject) => {
      const timer = setTimeout(() => reject(new Error(`no start: ${stderr}`)), 20000)
      proc.stderr.on('data', (d) => {
        stderr += d
        if (stderr.includes('[MCP] server started')) {
          clearTimeout(timer)
          resolveStart()
        }
      })
      proc.on('close', () => {
        clearTimeout(timer)
        reject(new Error(`ended: ${stderr}`))
      })
    })
    assert.ok(!stderr.includes('batch not loaded'), stderr)
  } finally {
    proc.kill('SIGKILL')
    removeHome(home)
  }
})

test('a --reportdir that cannot be a folder fails the batch with 1 before it runs', async () => {
  const file = join(dir, 'plain-file')
  writeFileSync(file, 'x')
  const cases = [
    [file, `[Sablemoor] --reportdir ${file} is not a folder`],
    [join(file, 'sub'), `[Sablemoor] --reportdir ${join(file, 'sub')}: the folder could not be created: Not a directory (os error 20)`],
  ]
  for (const [reports, want] of cases) {
    const r = await runToEnd(['--batch', '--logfile', logPath, '--session', filterPath, '--reportdir', reports], headless)
    assert.equal(r.code, 1, `${reports}: ${r.stderr}`)
    assert.deepEqual(sablemoorLines(r.stderr), [want])
    // Nothing started: no interface address, no browser.
    assert.equal(r.stdout, '')
  }
})

test('a --batchfile that is not a regular file is refused before it is read', async () => {
  const fifo = join(dir, 'fifo.tvworkspace')
  execFileSync('mkfifo', [fifo])
  const folder = join(dir, 'folder.tvworkspace')
  mkdirSync(folder)
  const missing = join(dir, 'missing.tvworkspace')
  const cases = [
    [fifo, 'not a regular file'],
    [folder, 'not a regular file'],
    ['/dev/zero', 'not a regular file'],
    [missing, 'No such file or directory (os error 2)'],
  ]
  for (const [path, reason] of cases) {
    const r = await runToEnd(['--batch', '--batchfile', path], headless, 20000)
    assert.equal(r.killed, false, `${path} did not end`)
    assert.equal(r.code, 1, `${path}: ${r.stderr}`)
    assert.deepEqual(sablemoorLines(r.stderr), [`[Sablemoor] Workspace could not be opened: ${path}: ${reason}`])
    assert.equal(r.stdout, '')
  }
})

test('a regular --batchfile the page cannot use still ends the batch with 1', { skip, timeout: 180000 }, async () => {
  const deep = join(dir, 'deep.tvworkspace')
  writeFileSync(deep, '['.repeat(100000) + ']'.repeat(100000))
  const invalid = join(dir, 'invalid.tvworkspace')
  writeFileSync(invalid, Buffer.from([0x7b, 0x22, 0xff, 0xfe, 0x22, 0x7d]))
  for (const path of [deep, invalid, '/proc/self/mem']) {
    const r = await runToEnd(['--batch', '--batchfile', path], headless)
    assert.equal(r.killed, false, `${path} did not end`)
    assert.equal(r.code, 1, `${path}: ${r.stderr}`)
    assert.ok(sablemoorLines(r.stderr).length > 0, `${path}: ${r.stderr}`)
  }
})

test('MCP server mode ends with 1 and the reason when its workspace file cannot be read', async () => {
  const fifo = join(dir, 'mcp-fifo.tvworkspace')
  execFileSync('mkfifo', [fifo])
  const large = join(dir, 'large.tvworkspace')
  writeFileSync(large, '')
  truncateSync(large, 16777217)
  const folder = join(dir, 'mcp-folder.tvworkspace')
  mkdirSync(folder)
  const missing = join(dir, 'mcp-missing.tvworkspace')
  const cases = [
    [fifo, `[MCP] batch not loaded: Read error on ${fifo}: not a regular file`],
    [folder, `[MCP] batch not loaded: Read error on ${folder}: not a regular file`],
    [missing, `[MCP] batch not loaded: Read error on ${missing}: No such file or directory (os error 2)`],
    [large, `[MCP] batch not loaded: ${large} is larger than 16777216 bytes`],
  ]
  for (const [path, want] of cases) {
    const port = await freePort()
    const r = await runToEnd(['--mcp', '--batchfile', path, '--port', String(port)], { SABLEMOOR_SHELL: 'none', TARNVALE_MCP_TOKEN: 'tok' }, 20000)
    assert.equal(r.killed, false, `${path} did not end`)
    assert.equal(r.code, 1, `${path}: ${r.stderr}`)
    assert.ok(r.stderr.includes(`${want}\n`), r.stderr)
    assert.ok(!r.stderr.includes('[MCP] server started'), r.stderr)
  }
})
