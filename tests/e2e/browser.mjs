// Debian's chromium under playwright-core (from the interface's npm
// packages): found on PATH or through SABLEMOOR_CHROMIUM; never downloaded.
import { before, after } from 'node:test'
import { createRequire } from 'node:module'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { repoRoot, startSablemoor } from './harness.mjs'
import { freePortPair } from './automation.mjs'

export function chromiumPath() {
  if (process.env.SABLEMOOR_CHROMIUM) return process.env.SABLEMOOR_CHROMIUM
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim()
    } catch {
      // try the next name
    }
  }
  return null
}

export async function launchChromium() {
  const require = createRequire(join(repoRoot, 'ui', 'package.json'))
  const { chromium } = require('playwright-core')
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  })
}

// Collects what went wrong in a page: page errors, console errors, failed
// requests (the event stream's end at close aside) and answers of 400 and
// above. `allowed(url, status)` lets an expected refusal through. The
// console's own line about an answer of 400 and above is left to the
// answer's check, which sees its address.
export function watchPageProblems(page, allowed = () => false) {
  const problems = []
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`))
  page.on('console', (m) => {
    if (m.type() === 'error' && !/^Failed to load resource: the server responded with a status of [45]\d\d/.test(m.text())) {
      problems.push(`console error: ${m.text()}`)
    }
  })
  page.on('requestfailed', (r) => {
    if (!r.url().includes('/ipc/events')) problems.push(`request failed: ${r.url()} ${r.failure()?.errorText ?? ''}`)
  })
  page.on('response', (r) => {
    if (r.status() >= 400 && !allowed(r.url(), r.status())) problems.push(`answer ${r.status()}: ${r.url()}`)
  })
  return problems
}

// Waits until a dialog (the locator of its root) has finished opening. At
// the end of its opening animation the dialog moves the focus to its own
// first control; a click or key sent before that races the move, which ends
// an in-place edit or sends typed keys elsewhere. The animation's classes
// are removed just before the focus moves, in the same task.
export async function dialogOpened(dialog) {
  await dialog.waitFor()
  const root = await dialog.elementHandle()
  await dialog.page().waitForFunction((el) => el.isConnected && !/-enter-/.test(el.className), root)
  await root.dispose()
}

// Run in the page (by `evaluate`, or written into a page script by its
// text): resolves once `el` runs no animation or transition of its own, one
// cancelled or replaced on the way waited for no longer. An overlay that
// grows or fades in is measured after it.
export async function untilStill(el) {
  for (let running; (running = el.getAnimations()).length;) await Promise.allSettled(running.map((a) => a.finished))
}

// A browser test file's set-up, its `before` and `after` registered here:
// the program (with `args` and `env`, in test mode when `testToken` is
// given), a headless browser, the screenshots folder when `shots` names one
// (SABLEMOOR_UI_SHOTS or SABLEMOOR_SHOTS_DIR names another), and a log file
// `log.file` in a fresh folder, written from `log.text` (a string, or a
// function given the path). `setup(fx)` runs once the program is up;
// `beforeStop(fx)` runs before the browser and the program stop,
// `afterStop(fx)` after them. The fixture's `app`, `browser`, `dir` and
// `logPath` are set by the time a test runs; `skip` and `shots` at once.
export function browserFixture({ shots, log, testToken, args = [], env = {}, setup, beforeStop, afterStop } = {}) {
  const fx = {
    skip: chromiumPath() ? false : 'chromium is not installed',
    app: null,
    browser: null,
    dir: null,
    logPath: null,
    shots: shots ? process.env.SABLEMOOR_UI_SHOTS || process.env.SABLEMOOR_SHOTS_DIR || mkdtempSync(join(tmpdir(), `sablemoor-${shots}-shots-`)) : null,
  }
  before(async () => {
    if (fx.skip) return
    if (fx.shots) mkdirSync(fx.shots, { recursive: true })
    if (log) {
      fx.dir = mkdtempSync(join(tmpdir(), 'sablemoor-e2e-log-'))
      fx.logPath = join(fx.dir, log.file)
      if (typeof log.text === 'function') await log.text(fx.logPath)
      else writeFileSync(fx.logPath, log.text)
    }
    const testMode = testToken ? [`-enable_test_mode=${await freePortPair()}`] : []
    fx.app = await startSablemoor({ args: [...args, ...testMode], env: testToken ? { ...env, SABLEMOOR_TEST_MODE_TOKEN: testToken } : env })
    await setup?.(fx)
    fx.browser = await launchChromium()
    if (fx.shots) console.log(`[${shots}] screenshots in ${fx.shots}`)
  })
  after(async () => {
    if (fx.app) await beforeStop?.(fx)
    await fx.browser?.close()
    await fx.app?.stop()
    if (fx.dir) rmSync(fx.dir, { recursive: true, force: true })
    await afterStop?.(fx)
  })
  // A page in a context of its own with its problems watched (see
  // watchPageProblems), on the program's page unless `goto` is false.
  fx.openPage = async ({ viewport = { width: 1400, height: 900 }, allowed, goto = true } = {}) => {
    const context = await fx.browser.newContext({ viewport })
    const page = await context.newPage()
    const problems = watchPageProblems(page, allowed)
    if (goto) await page.goto(fx.app.url)
    return { context, page, problems }
  }
  return fx
}

// The New Session dialog's steps from the home tab: a log file (or with
// `command`, a command line) and an optional filter file, then the wait for
// the new session's analysis screen.
export async function openSession(page, source, { command = false, filter } = {}) {
  await page.locator('[data-test="add-session"]').click()
  if (command) {
    await page.getByText('Command line', { exact: true }).click()
    await page.locator('[data-test="new-session-command"]').fill(source)
  } else await page.locator('[data-test="new-session-path"]').fill(source)
  if (filter) await page.locator('[data-test="new-session-filter"]').fill(filter)
  await page.locator('[data-test="create-session"]').click()
  await page.locator('[data-test="analysis-screen"]:visible').waitFor()
}

// Adds a child filter to the root with `pattern`, in the table view with
// `headers` and `refs` (and the table's `name` and `sortTypes` when given).
export async function addTableChild(page, { pattern, name, headers, refs, sortTypes }) {
  await page.locator('[data-node-id="root"]').getByTitle('Add child filter').click()
  await page.locator('[data-test="pattern"]').fill(pattern)
  await page.locator('label[for="rv-table"]').click()
  if (name != null) await page.locator('[data-test="table-name-field"]').fill(name)
  await page.locator('[data-test="table-headers"]').fill(headers)
  await page.locator('[data-test="table-refs"]').fill(refs)
  if (sortTypes != null) await page.locator('[data-test="table-sort-types"]').fill(sortTypes)
}

// Applies and runs the node being edited, then waits for the table's count
// of `rows` (up to `timeout` ms) and for the run dialog to close (up to
// `closeTimeout` ms, the page's default when not given).
export async function applyRunTable(page, rows, { timeout = 30000, closeTimeout } = {}) {
  await page.locator('[data-test="apply-run"]').click()
  await page.locator('[data-test="table-count"]').getByText(`${rows} rows`).waitFor({ timeout })
  await page.getByText('Running Regex Analysis').waitFor(closeTimeout == null ? { state: 'hidden' } : { state: 'hidden', timeout: closeTimeout })
}

// A page of its own (1400 by 900) on the program's page, with the messages
// of its page errors in `problems`, and of its console errors too when
// `consoleErrors` is set; then a session over `logPath`.
export async function openSessionPage(fx, { consoleErrors = false, problems = [] } = {}) {
  const page = await fx.browser.newPage({ viewport: { width: 1400, height: 900 } })
  page.on('pageerror', (e) => problems.push(e.message))
  if (consoleErrors) page.on('console', (m) => m.type() === 'error' && problems.push(m.text()))
  await page.goto(fx.app.url)
  await openSession(page, fx.logPath)
  return { page, problems }
}

// Adds a child filter to the root with `pattern` and `summary`, applies it
// and waits for the Run button.
export async function addSummaryChild(page, pattern, summary) {
  await page.locator('[data-node-id="root"]').getByTitle('Add child filter').click()
  await page.locator('[data-test="pattern"]').fill(pattern)
  await page.locator('[data-test="node-summary"]').fill(summary)
  await page.locator('[data-test="apply"]').click()
  await page.locator('[data-test="run"]').waitFor()
}

// Runs the session, then waits for `text` on node `nodeId` and for the run
// dialog to close.
export async function runUntilNodeShows(page, nodeId, text) {
  await page.locator('[data-test="run"]').click()
  await page.locator(`[data-node-id="${nodeId}"]`).getByText(text).waitFor({ timeout: 30000 })
  await page.getByText('Running Regex Analysis').waitFor({ state: 'hidden' })
}

// A script for the page of either host (Playwright's `evaluate`, the
// automation bridge's `eval_script`): `body` with `wait`, `click`, `fill`,
// `toasts`, `home`, `screen` and `button` at hand and the JSON value `arg`.
export function pageScript(body, arg = null) {
  return `(async () => {
    const wait = async (sel, ms = 30000) => {
      for (const end = Date.now() + ms; Date.now() < end;) {
        const el = typeof sel === 'function' ? sel() : document.querySelector(sel)
        if (el) return el
        await new Promise((r) => setTimeout(r, 50))
      }
      throw new Error('not shown: ' + sel)
    }
    const click = async (sel) => (await wait(sel)).click()
    const fill = async (sel, v) => {
      const input = await wait(sel)
      input.value = v
      input.dispatchEvent(new Event('input'))
    }
    const toasts = () => [...document.querySelectorAll('[data-test="notification-stack"] .toast')].map((t) => t.innerText).join('\\n')
    const home = async () => {
      ;(await wait('button.tab[title^="Home"]')).click()
      await wait('[data-test="workspace-table"]')
    }
    const screen = () => [...document.querySelectorAll('[data-test="analysis-screen"]')].find((e) => e.offsetParent !== null)
    const button = (label) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === label)
    const arg = ${JSON.stringify(arg)};
    ${body}
  })()`
}
