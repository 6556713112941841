// Headless batch runs of a log with its filter file: the hidden page loads
// the filter, runs the tree and ends the process with 0, or with 1 and a
// "[Sablemoor] " line when the filter cannot be loaded.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, readdirSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startSablemoor, runSablemoor } from './harness.mjs'
import { chromiumPath } from './browser.mjs'

const skip = chromiumPath() ? false : 'chromium is not installed'
const dir = mkdtempSync(join(tmpdir(), 'sablemoor-ui-headless-'))
const logPath = join(dir, 'app.log')
const filterPath = join(dir, 'errors.tvfilter')

before(async () => {
  if (skip) return
  writeFileSync(logPath, 'INFO a\nERROR b\nINFO c\nERROR d\n')
  const app = await startSablemoor()
  try {
    const meta = await app.call('open_file', { path: logPath })
    const sessionId = await app.call('ra_create_session', { fileId: meta.fileId })
    await app.call('ra_add_node', { sessionId, parentId: 'root', pattern: 'ERROR (\\w)', replacement: '$1', searchType: 'pcre2' })
    await app.call('ra_save', { sessionId, filePath: filterPath, stripAiNodes: false })
  } finally {
    await app.stop()
  }
})
after(() => rmSync(dir, { recursive: true, force: true }))

// The browser's profile goes to a temporary folder of this test: by the
// time the program has ended, its browser has ended and the folder is gone.
const browserTmp = join(dir, 'tmp')
mkdirSync(browserTmp)
const headless = { SABLEMOOR_SHELL: 'headless', SABLEMOOR_CHROMIUM: chromiumPath() ?? '', TMPDIR: browserTmp }

test('a log with its filter runs headless and ends with 0', { skip, timeout: 90000 }, async () => {
  const r = await runSablemoor(['--batch', '--logfile', logPath, '--session', filterPath], { env: headless })
  assert.equal(r.code, 0, r.stderr)
  assert.doesNotMatch(r.stderr, /\[Sablemoor\] /)
  assert.deepEqual(readdirSync(browserTmp), [])
})

test('a filter file that cannot be loaded ends the headless run with 1 and its error line', { skip, timeout: 90000 }, async () => {
  const r = await runSablemoor(['--batch', '--logfile', logPath, '--session', join(dir, 'missing.tvfilter')], { env: headless })
  assert.equal(r.code, 1, r.stderr)
  assert.match(r.stderr, /^\[Sablemoor\] .+/m)
  assert.deepEqual(readdirSync(browserTmp), [])
})
