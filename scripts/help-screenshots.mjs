// Takes the screenshots of the help chapters from the running program: starts
// the built `sablemoor` in test mode without a page host, opens a small
// generated log in Debian's chromium over the loopback bridge, drives the
// interface through each state in SHOTS and writes ui/docs/help/assets/<name>.png.
//
//   BUILD_DIR=build node scripts/help-screenshots.mjs [--out DIR] [--only a,b]
//
// SHOTS is also read by the interface's tests, which check that every figure
// of the chapters names an image written here.
import { mkdirSync, writeFileSync, rmSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join, dirname, resolve } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..')
export const assetsDir = join(repoRoot, 'ui', 'docs', 'help', 'assets')
export const viewport = { width: 1280, height: 800 }

// The fixture log: 240 lines of a small web service, the same on every run.
export function fixtureLog() {
  const users = ['ann', 'bob', 'cyd', 'dee', 'eve']
  const lines = []
  for (let i = 0; i < 240; i++) {
    const level = i % 9 === 4 ? 'ERROR' : i % 5 === 0 ? 'WARN' : 'INFO'
    const code = level === 'ERROR' ? 500 : level === 'WARN' ? 429 : 200
    const ms = 5 + ((i * 37) % 180)
    const t = `12:${String(Math.floor(i / 4) % 60).padStart(2, '0')}:${String((i * 15) % 60).padStart(2, '0')}`
    lines.push(`2024-05-01 ${t} ${level} worker-${i % 4} request ${1000 + i} took ${ms}ms code=${code} user=${users[i % 5]}`)
  }
  return lines.join('\n') + '\n'
}

// A second, smaller log for the workspace pictures.
export function authLog() {
  const lines = []
  for (let i = 0; i < 60; i++) {
    const ok = i % 7 !== 3
    lines.push(`2024-05-01T13:${String(i).padStart(2, '0')}:00Z auth ${ok ? 'login ok' : 'login failed'} user=${['ann', 'bob', 'cyd'][i % 3]} from 10.0.0.${i % 9}`)
  }
  return lines.join('\n') + '\n'
}

// How many lines of the fixture hold ERROR.
export const errorCount = fixtureLog().split('\n').filter((l) => l.includes(' ERROR ')).length

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// Waits for a run to end: the run dialog closes a moment after the run.
async function settle(page) {
  const dialog = page.getByText('Running Regex Analysis')
  await dialog.waitFor({ state: 'hidden', timeout: 30000 })
  await sleep(500)
  await dialog.waitFor({ state: 'hidden', timeout: 30000 })
}

// Drags a splitter gutter by (dx, dy).
async function dragGutter(page, gutter, dx, dy) {
  const box = await gutter.boundingBox()
  const x = box.x + box.width / 2
  const y = box.y + box.height / 2
  await page.mouse.move(x, y)
  await page.mouse.down()
  await page.mouse.move(x + dx / 2, y + dy / 2)
  await page.mouse.move(x + dx, y + dy)
  await page.mouse.up()
}

// Waits until the run dialog is gone and the tree shows the counted label.
async function runFrom(page, nodeId, label) {
  await page.locator(`[data-node-id="${nodeId}"]`).getByTitle('Run from here').click()
  await settle(page)
  if (label) await page.getByText(label).first().waitFor({ timeout: 30000 })
}

// Adds a child filter and waits until the editor shows the new, empty node.
async function addChild(page, parentId) {
  const before = await page.locator('[data-test="analysis-screen"]:visible [data-node-id]').count()
  await page.locator(`[data-test="analysis-screen"]:visible [data-node-id="${parentId}"]`).getByTitle('Add child filter').click()
  await page.waitForFunction((n) => document.querySelectorAll('[data-node-id]').length > n, before)
  await page.waitForFunction(() => {
    const pattern = document.querySelector('[data-test="pattern"]')
    const summary = document.querySelector('[data-test="node-summary"]')
    return pattern && summary && pattern.value === '' && summary.value === ''
  })
}

async function select(page, nodeId) {
  await page.locator(`[data-test="analysis-screen"]:visible [data-node-id="${nodeId}"] .label`).click()
}

async function nodeIdByLabel(page, text) {
  const row = page.locator('[data-node-id]').filter({ hasText: text }).first()
  return row.getAttribute('data-node-id')
}

async function closeDialogs(page) {
  for (let i = 0; i < 3 && (await page.locator('.p-dialog-mask').count()); i++) {
    await page.keyboard.press('Escape')
    await sleep(150)
  }
}

// Each shot brings the page to a state and names the image; `clip` picks a
// locator to photograph instead of the whole window, `mask` hides parts
// (tokens) behind a box. Shots run in this order on one page; later shots
// build on what earlier ones made.
export const SHOTS = [
  {
    name: 'home-empty',
    async take({ page }) {
      await page.getByRole('heading', { name: 'My Workspace' }).waitFor()
      await page.getByText('No sessions yet — add one to get started.').waitFor()
    },
  },
  {
    name: 'new-session',
    async take({ page, logPath }) {
      await page.locator('[data-test="add-session"]').click()
      await page.locator('[data-test="new-session-path"]').fill(logPath)
      await page.getByRole('dialog', { name: 'New Session' }).waitFor()
    },
  },
  {
    name: 'file-view',
    async take({ page }) {
      await page.locator('[data-test="create-session"]').click()
      await page.locator('[data-test="analysis-screen"]').waitFor()
      await page.locator('[data-test="status-text"]').getByText(/240 lines/).waitFor()
      await page.locator('[data-test="file-find"]').fill('ERROR')
      await page.locator('[data-test="file-find-counter"]').getByText(`1 / ${errorCount}`).waitFor()
      await page.locator('[data-test="minimap-toggle"]').click()
      await page.locator('[data-test="minimap"]').waitFor()
    },
  },
  {
    name: 'node-editor',
    async take({ page }) {
      await page.locator('[data-test="file-find"]').fill('')
      // A wider tree panel and a taller editor than the defaults of a
      // small window, so that the editor's fields read well.
      await dragGutter(page, page.locator('.outer > .p-splitter-gutter').first(), 150, 0)
      await dragGutter(page, page.locator('.inner > .p-splitter-gutter').first(), 0, -190)
      await addChild(page, 'root')
      await page.locator('[data-test="pattern"]').fill('ERROR (worker-\\d+) request (\\d+)')
      await page.locator('[data-test="node-summary"]').fill('Errors')
      await page.locator('[data-test="apply"]').waitFor()
    },
  },
  {
    name: 'filter-results',
    async take({ page }) {
      await page.locator('[data-test="apply-run"]').click()
      await page.locator('[data-node-id="node_1"]').getByText(`Errors (${errorCount})`).waitFor({ timeout: 30000 })
      await settle(page)
      await page.locator('[data-test="result-count"]').getByText(`${errorCount} lines`).waitFor()
    },
  },
  {
    name: 'tree-menu',
    async take({ page }) {
      await page.locator('[data-node-id="node_1"]').click({ button: 'right' })
      await page.getByRole('menuitem', { name: 'Suggest searches' }).waitFor()
    },
    async after({ page }) {
      await page.keyboard.press('Escape')
      await sleep(150)
    },
  },
  {
    name: 'search-constraints',
    async take({ page }) {
      await addChild(page, 'root')
      await page.locator('[data-test="node-summary"]').fill('Slow requests after line 100')
      await page.locator('[data-test="pattern"]').fill('took (\\d{3})ms')
      await page.getByRole('button', { name: 'Range' }).click()
      await page.getByLabel('Start line').fill('100')
      await page.getByRole('button', { name: 'Context' }).click()
    },
    async after({ page }) {
      await page.locator('[data-test="apply-run"]').click()
      await settle(page)
    },
  },
  {
    name: 'regex-designer',
    async take({ page }) {
      await select(page, 'node_1')
      await page.locator('[data-test="pattern-tools"]').click()
      await page.getByRole('menuitem', { name: 'Regex Designer...' }).click()
      await page.locator('[data-test="regex-designer"]').waitFor()
      await page.locator('[data-test="designer-example"]').fill(
        '2024-05-01 12:01:15 ERROR worker-1 request 1005 took 190ms code=500 user=ann\n' +
          '2024-05-01 12:01:30 INFO worker-2 request 1006 took 47ms code=200 user=bob')
      await page.locator('[data-test="designer-pattern"]').fill('(?P<level>ERROR|WARN) (?P<worker>worker-\\d+) request (\\d+)')
      await sleep(400)
    },
    async after({ page }) {
      await page.locator('[data-test="designer-cancel"]').click()
      await page.locator('[data-test="regex-designer"]').waitFor({ state: 'hidden' })
    },
  },
  {
    name: 'replacement-results',
    async take({ page }) {
      await page.locator('[data-test="replacement"]').fill('$1 failed request $2')
      await page.locator('[data-test="apply-run"]').click()
      await settle(page)
      await page.locator('[data-test="result-count"]').getByText(`${errorCount} lines`).waitFor()
    },
  },
  {
    name: 'table-view',
    async take({ page }) {
      await addChild(page, 'root')
      await page.locator('[data-test="node-summary"]').fill('Requests')
      await page.locator('[data-test="pattern"]').fill('(\\w+) (worker-\\d) request (\\d+) took (\\d+)ms code=(\\d+) user=(?<user>\\w+)')
      await page.locator('label[for="rv-table"]').click()
      await page.locator('[data-test="table-name-field"]').fill('Requests')
      await page.locator('[data-test="table-headers"]').fill('Level; Worker; Request; Took (ms); Code; User')
      await page.locator('[data-test="table-refs"]').fill('$1; $2; $3; $4; $5; $user')
      await page.locator('[data-test="table-sort-types"]').fill('string; string; decimal; decimal; decimal; string')
      await page.locator('[data-test="apply-run"]').click()
      await page.locator('[data-test="table-count"]').getByText('240 rows').waitFor({ timeout: 30000 })
      await settle(page)
    },
  },
  {
    name: 'action-editor',
    async take({ page }) {
      // The action list shows the captures once the node editor has read
      // the run's tree again.
      const group = page.locator('[data-test="mapping-group"][data-ref="6"]')
      await group.getByText('$6 (user)').waitFor({ timeout: 15000 })
      await group.locator('[data-test="mapping-add"]').click()
      await page.getByRole('menuitem', { name: 'String', exact: true }).click()
      await page.getByRole('menuitem', { name: 'ToUpper', exact: true }).click()
      const editor = page.locator('[data-test="action-editor"]')
      await editor.waitFor()
      await editor.getByRole('button', { name: 'Show help' }).click()
      await editor.getByText('Converts the capture group text to UPPERCASE.').waitFor()
    },
    async after({ page }) {
      const editor = page.locator('[data-test="action-editor"]')
      await editor.locator('[data-test="action-save"]').click()
      await editor.waitFor({ state: 'hidden' })
      await page.locator('[data-test="apply-run"]').click()
      await settle(page)
      await page.locator('[data-test="table-count"]').getByText('240 rows').waitFor({ timeout: 30000 })
    },
  },
  {
    name: 'table-actions',
    async take({ page }) {
      await sleep(300)
    },
  },
  {
    name: 'chart-histogram',
    async take({ page }) {
      const requests = await nodeIdByLabel(page, 'Requests (240)')
      await page.locator(`[data-node-id="${requests}"]`).click({ button: 'right' })
      await page.getByRole('menuitem', { name: 'Add chart  (Table view required)' }).hover()
      await page.getByRole('menuitem', { name: 'Histogram' }).click()
      await page.locator('[data-test="chart-editor"]').waitFor()
      await page.locator('[data-test="chart-y-0"]').click()
      await page.getByRole('option', { name: 'Took (ms)' }).click()
      await page.locator('[data-test="chart-bins"] input').fill('12')
      await page.locator('[data-test="chart-bins"] input').press('Tab')
      await page.locator('[data-test="chart-apply"]').click()
      await page.locator('[data-test="graph-plot"] svg g.trace.bars').first().waitFor({ timeout: 30000 })
      await sleep(500)
    },
  },
  {
    name: 'report-template',
    async take({ page }) {
      await page.locator('[data-node-id="root"]').click({ button: 'right' })
      await page.getByRole('menuitem', { name: 'Add report' }).click()
      const report = page.locator('[data-node-id]').filter({ hasText: /^Report/ }).first()
      await report.waitFor()
      const reportId = await report.getAttribute('data-node-id')
      await select(page, reportId)
      const tree = await page.evaluate(() => window.__tarnvaleTest__.invoke('ra_get_tree', { sessionId: 'ra_1' }))
      const template = tree.find((n) => n.parentId === reportId && n.nodeKind === 'reportTemplate')
      if (!(await page.locator(`[data-node-id="${template.id}"]`).isVisible())) {
        await page.locator(`[data-node-id="${reportId}"]`).locator('xpath=ancestor::*[contains(@class,"p-tree-node-content")][1]')
          .locator('.p-tree-node-toggle-button').click()
      }
      await select(page, template.id)
      await page.locator('[data-test="template-editable"]').waitFor()
      await page.locator('[data-test="template-editable"]').click()
      await page.keyboard.press('Control+A')
      await page.keyboard.type('Failed requests')
      await page.getByRole('combobox').filter({ hasText: 'Normal' }).click()
      await page.getByRole('option', { name: 'Heading 1' }).click()
      await page.locator('[data-test="template-editable"]').getByText('Failed requests').click()
      await page.keyboard.press('End')
      await page.keyboard.press('Enter')
      await page.keyboard.type('Every failed request of the day, as the Errors filter rewrote it:')
      await page.keyboard.press('Enter')
      await page.locator('[data-test="template-insert"]').click()
      await page.getByRole('menuitem', { name: 'Filter results…' }).click()
      await page.locator('[data-test="results-node"]').click()
      await page.getByRole('option', { name: 'Errors' }).click()
      await page.locator('[data-test="dialog-insert"]').click()
      await page.locator('[data-test="template-apply"]').click()
      await sleep(300)
      Object.assign(this, { reportId })
    },
  },
  {
    name: 'report-html',
    async take({ page }) {
      const reportId = SHOTS.find((s) => s.name === 'report-template').reportId
      await select(page, reportId)
      await page.locator('[data-test="generate-report"]').click()
      let generated
      for (let i = 0; i < 100 && !generated; i++) {
        const tree = await page.evaluate(() => window.__tarnvaleTest__.invoke('ra_get_tree', { sessionId: 'ra_1' }))
        generated = tree.find((n) => n.parentId === reportId && n.nodeKind === 'reportGenerated')
        if (!generated) await sleep(100)
      }
      await select(page, generated.id)
      await page.locator('[data-test="generated-format"]').click()
      await page.getByRole('option', { name: 'HTML' }).click()
      await page.locator('[data-test="generated-html"]').waitFor()
      await sleep(800)
    },
  },
  {
    name: 'pattern-discovery',
    async take({ page }) {
      await page.locator('[data-node-id="root"]').click({ button: 'right' })
      await page.getByRole('menuitem', { name: 'Discover patterns  (alpha)' }).click()
      await page.locator('[data-test="pattern-discovery"]').waitFor()
      await page.locator('[data-test="discovery-found"]').getByText('Select the ones you want to add as child filters.').waitFor({ timeout: 30000 })
    },
    async after({ page }) {
      await closeDialogs(page)
    },
  },
  {
    name: 'workspace-manager',
    async take({ page, authPath }) {
      await page.locator('.tab').first().click()
      await page.getByRole('heading', { name: 'My Workspace' }).waitFor()
      await page.locator('[data-test="add-session"]').click()
      await page.locator('[data-test="new-session-path"]').fill(authPath)
      await page.locator('[data-test="create-session"]').click()
      await page.locator('[data-test="session-tab"]').getByText('auth.log').waitFor()
      await page.locator('.tab').first().click()
      await page.getByRole('heading', { name: 'My Workspace' }).waitFor()
      await page.locator('[data-test="row-status"]').nth(1).waitFor()
    },
  },
  {
    name: 'run-all',
    async take({ page }) {
      await page.locator('[data-test="run-all"]').click()
      await page.locator('[data-test="run-all-dialog"]').getByText('Run complete (2 session(s), 0 failed).').waitFor({ timeout: 60000 })
    },
    async after({ page }) {
      await page.locator('[data-test="run-all-dialog"]').locator('.p-dialog-close-button').click()
      await page.locator('[data-test="run-all-dialog"]').waitFor({ state: 'hidden' })
    },
  },
  {
    name: 'preferences-presentation',
    async take({ page }) {
      await page.locator('[data-test="open-preferences"]').click()
      await page.locator('[data-test="preferences"]').waitFor()
    },
  },
  {
    name: 'preferences-buffering',
    async take({ page }) {
      await page.locator('[data-test="prefs-tab-buffering"]').click()
      await page.locator('[data-test="cache-stats"]').waitFor()
      await sleep(300)
    },
  },
  {
    name: 'preferences-pdf',
    async take({ page }) {
      await page.locator('[data-test="prefs-tab-pdf"]').click()
      await page.locator('[data-test="pdf-body-size"]').waitFor()
    },
  },
  {
    name: 'preferences-mcp',
    mask: ['[data-test="mcp-token"]', '[data-test="mcp-snippets"] pre'],
    async take({ page, mcpPort }) {
      await page.locator('[data-test="prefs-tab-mcp"]').click()
      await page.locator('[data-test="mcp-banner"]').getByText(`MCP server running on port ${mcpPort}`).waitFor({ timeout: 15000 })
    },
    async after({ page }) {
      await page.locator('[data-test="prefs-cancel"]').click()
      await page.locator('[data-test="preferences"]').waitFor({ state: 'hidden' })
    },
  },
  {
    name: 'chat-window',
    async take({ page, fake }) {
      await page.locator('[data-test="session-tab"]').first().click()
      await page.locator('[data-test="analysis-screen"]:visible').waitFor()
      await select(page, 'root')
      await page.locator('[data-test="file-pane"]:visible').getByTitle('Chat with the LLM about this workspace').click()
      const dialog = page.locator('[data-test="ollama-chat"]')
      await dialog.getByText('Ask anything about your log sessions.').waitFor()
      await dialog.getByTitle('Ollama URL').click()
      await dialog.locator('[data-test="chat-url"]').fill(fake.url)
      await dialog.getByRole('button', { name: 'Connect' }).click()
      await dialog.locator('[data-test="chat-model"]').getByText('qwen2.5:7b').waitFor()
      await dialog.getByTitle('Ollama URL').click()
      fake.reply(
        { ...fake.toolCalls(['test_regex', { pattern: 'ERROR (worker-\\d+)', lines: ['2024-05-01 12:01:00 ERROR worker-0 request 1004 took 153ms code=500 user=eve'] }]),
          prompt_eval_count: 410, eval_count: 38, total_duration: 900_000_000 },
        { ...fake.answer('Yes. `ERROR (worker-\\d+)` matches the line and capture 1 is `worker-0`.'),
          prompt_eval_count: 520, eval_count: 24, total_duration: 1_100_000_000 },
      )
      await dialog.locator('[data-test="chat-input"]').fill('Does ERROR (worker-\\d+) match the ERROR lines? What does it capture?')
      await dialog.locator('[data-test="chat-input"]').press('Enter')
      await dialog.locator('[data-test="chat-bubble"][data-role="assistant"]').last().getByText('1 tool call').waitFor({ timeout: 15000 })
    },
    async after({ page }) {
      await closeDialogs(page)
    },
  },
  {
    name: 'help-browser',
    async take({ page }) {
      await page.locator('.tab').first().click()
      await page.locator('[data-test="open-help"]').click()
      await page.locator('.help-documentation-dialog').waitFor()
      await page.locator('[data-test="help-search"]').fill('replacement')
      await page.locator('[data-test="help-search"]').press('Enter')
      await page.locator('.help-chapter-body mark.help-search-mark').first().waitFor()
      await sleep(300)
    },
    async after({ page }) {
      await page.locator('[data-test="help-search"]').press('Escape')
      await page.locator('[data-test="help-search"]').press('Escape')
      await page.locator('.help-documentation-dialog').waitFor({ state: 'hidden' })
    },
  },
]

// Closes the notifications that a run leaves in the corner.
async function dismissToasts(page) {
  const closers = page.locator('[data-test="notification-stack"] .x:visible, [data-test="screen-toasts"] button[title="Dismiss"]:visible')
  for (let i = 0; i < 20 && (await closers.count()); i++) await closers.first().click({ timeout: 2000 }).catch(() => {})
  await page.evaluate(() => window.scrollTo(0, 0))
}

function portFree(port) {
  return new Promise((resolvePort) => {
    const s = createServer()
    s.once('error', () => resolvePort(false))
    s.listen(port, '127.0.0.1', () => s.close(() => resolvePort(true)))
  })
}

async function main() {
  const args = process.argv.slice(2)
  const outAt = args.indexOf('--out')
  const out = outAt >= 0 ? resolve(args[outAt + 1]) : assetsDir
  const onlyAt = args.indexOf('--only')
  const only = onlyAt >= 0 ? new Set(args[onlyAt + 1].split(',')) : null
  mkdirSync(out, { recursive: true })

  const { startSablemoor, freePort } = await import('../tests/e2e/harness.mjs')
  const { launchChromium, chromiumPath } = await import('../tests/e2e/browser.mjs')
  const { freePortPair } = await import('../tests/e2e/automation.mjs')
  const { startFakeModelServer, toolCalls, answer } = await import('../tests/e2e/fake_model_server.mjs')
  if (!chromiumPath()) throw new Error('chromium is not installed (Debian package chromium, or set SABLEMOOR_CHROMIUM)')

  // Fixed folders, so that the paths shown in the pictures stay the same
  // from one run to the next.
  const base = join(tmpdir(), 'sablemoor-help')
  rmSync(base, { recursive: true, force: true })
  const logDir = join(base, 'logs')
  const home = join(base, 'home')
  for (const d of [logDir, join(home, 'prefs'), join(home, 'cache')]) mkdirSync(d, { recursive: true })
  const logPath = join(logDir, 'service.log')
  const authPath = join(logDir, 'auth.log')
  writeFileSync(logPath, fixtureLog())
  writeFileSync(authPath, authLog())
  const testPort = await freePortPair()
  const app = await startSablemoor({
    args: [`-enable_test_mode=${testPort}`],
    env: { SABLEMOOR_TEST_MODE_TOKEN: 'help-screenshots', HOME: home, WOX_TV_PREFS_DIR: join(home, 'prefs'), WOX_TV_CACHE_DIR: join(home, 'cache') },
  })
  const mcpPort = (await portFree(7447)) ? 7447 : await freePort()
  // The agent server runs from the start, so that the page reads its token
  // with the preferences; the chat talks to a stand-in model server here.
  await app.call('mcp_start', { port: mcpPort })
  const fake = Object.assign(await startFakeModelServer(), { toolCalls, answer })
  const browser = await launchChromium()
  try {
    const context = await browser.newContext({ viewport, deviceScaleFactor: 1 })
    const page = await context.newPage()
    const problems = []
    page.on('pageerror', (e) => problems.push(e.message))
    await page.goto(app.url)
    const ctx = { page, logPath, authPath, mcpPort, fake }
    for (const shot of SHOTS) {
      await shot.take.call(shot, ctx)
      if (!only || only.has(shot.name)) {
        const target = shot.clip ? page.locator(shot.clip) : page
        const mask = (shot.mask ?? []).map((m) => page.locator(m))
        await dismissToasts(page)
        await target.screenshot({ path: join(out, `${shot.name}.png`), mask, maskColor: '#3a3f4b', animations: 'disabled', caret: 'hide' })
        console.log(`[help-screenshots] ${shot.name}.png`)
      }
      if (shot.after) await shot.after.call(shot, ctx)
    }
    if (problems.length) throw new Error(`the page reported errors:\n${problems.join('\n')}`)
    console.log(`[help-screenshots] ${SHOTS.length} images in ${out}`)
  } finally {
    await browser.close()
    await app.call('mcp_stop').catch(() => {})
    await app.stop()
    await fake.close()
    rmSync(base, { recursive: true, force: true })
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  main().catch((e) => {
    console.error(`[help-screenshots] ${e.stack ?? e}`)
    process.exit(1)
  })
}
