// A user's own files in the browser host (no native dialogs: the page asks
// for paths in its own field): a workspace saved into a folder of the
// user's opens again from Recent, right away and after a restart, and an
// existing filter or workspace file is replaced only when the user agrees.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, rmSync, existsSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startSablemoor, settled } from './harness.mjs'
import { chromiumPath, launchChromium, watchPageProblems, dialogOpened, openSession } from './browser.mjs'

const skip = chromiumPath() ? false : 'chromium is not installed'
// The user's folder lies outside every folder the program trusts; the
// preferences folder outlives one run of the program.
const root = mkdtempSync(join(tmpdir(), 'sablemoor-user-files-'))
const mine = join(root, 'mine')
const prefs = join(root, 'prefs')
let browser = null

before(async () => {
  for (const d of [mine, prefs]) mkdirSync(d)
  writeFileSync(join(mine, 'app.log'), 'INFO start\nERROR disk full\nINFO stop\n')
  if (!skip) browser = await launchChromium()
})
after(async () => {
  await browser?.close()
  rmSync(root, { recursive: true, force: true })
})

const run = () => startSablemoor({ env: { WOX_TV_PREFS_DIR: prefs } })

async function pageOf(app) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } })
  const page = await context.newPage()
  const problems = watchPageProblems(page)
  await page.goto(app.url)
  await page.locator('[data-test="home-tab"]').waitFor()
  return { context, page, problems }
}

// Types a path into the page's path field and confirms it.
async function typePath(page, path) {
  const field = page.locator('[data-test="path-prompt"]')
  await dialogOpened(page.locator('.p-dialog').filter({ has: field }))
  await field.fill(path)
  await page.locator('[data-test="path-prompt-ok"]').click()
}

const toasts = (page) => page.locator('[data-test="notification-stack"] .toast').allTextContents()

// Opens a Recent entry; answers the toasts' texts once the workspace's row
// (its log) is shown.
async function openRecent(page, name) {
  await page.locator('[data-test="recent"] .recent-item').filter({ hasText: name }).first().click()
  await page.getByText('app.log').first().waitFor({ timeout: 20000 })
  await page.waitForTimeout(1000)
  return (await toasts(page)).join('\n')
}

// The Recent entry "saved" opens with no refusal and no failed request.
async function reopensFromRecent(page, problems) {
  const seen = await openRecent(page, 'saved')
  assert.doesNotMatch(seen, /Could not read workspace file|Refusing to read/, seen)
  assert.deepEqual(problems, [])
}

test('a workspace saved in a folder of the user opens again from Recent, at once and after a restart', { skip, timeout: 180000 }, async () => {
  const target = join(mine, 'saved.tvworkspace')
  let app = await run()
  try {
    const { context, page, problems } = await pageOf(app)
    await openSession(page, join(mine, 'app.log'))
    await page.getByTitle(/^Home/).click()
    await page.locator('[data-test="save-workspace-as"]').click()
    await typePath(page, target)
    await settled(() => existsSync(target) || null, Boolean)
    assert.ok(existsSync(target), 'the workspace file is written')
    // Opened again in the same run, from Recent; no host dialog was asked
    // for and refused on the way.
    await reopensFromRecent(page, problems)
    await context.close()
  } finally {
    await app.stop()
  }

  app = await run()
  try {
    const { context, page, problems } = await pageOf(app)
    await page.locator('[data-test="recent"]').getByText('saved').first().waitFor()
    await reopensFromRecent(page, problems)
    await context.close()
  } finally {
    await app.stop()
  }
})

test('an existing filter or workspace file survives a declined question', { skip, timeout: 180000 }, async () => {
  const filter = join(mine, 'keep.tvfilter')
  const workspace = join(mine, 'keep.tvworkspace')
  const filterBytes = '{"hand": "written filter"}\n'
  const workspaceBytes = '{"version": 2, "entries": [], "note": "mine"}\n'
  writeFileSync(filter, filterBytes)
  writeFileSync(workspace, workspaceBytes)
  const app = await run()
  try {
    const { context, page, problems } = await pageOf(app)
    const question = page.locator('[data-test="replace-prompt-text"]')

    // New Session with "Create new .tvfilter" (the default) and the path of
    // an existing filter file: asked, declined, the dialog stays open.
    await page.locator('[data-test="add-session"]').click()
    await page.locator('[data-test="new-session-path"]').fill(join(mine, 'app.log'))
    await page.locator('[data-test="new-session-filter"]').fill(filter)
    await page.locator('[data-test="create-session"]').click()
    await question.waitFor()
    assert.equal(await question.textContent(), `"keep.tvfilter" already exists in ${mine}. Replace it?`)
    await page.locator('[data-test="replace-prompt-cancel"]').click()
    await question.waitFor({ state: 'hidden' })
    assert.equal(readFileSync(filter, 'utf8'), filterBytes)
    assert.ok(await page.locator('[data-test="create-session"]').isVisible(), 'the New Session dialog stays open')
    // Without a filter path the session is made; then "Save Workspace As…"
    // onto the existing workspace file, declined.
    await page.locator('[data-test="new-session-filter"]').fill('')
    await page.locator('[data-test="create-session"]').click()
    await page.locator('[data-test="analysis-screen"]:visible').waitFor()
    await page.getByTitle(/^Home/).click()
    await page.locator('[data-test="save-workspace-as"]').click()
    await typePath(page, workspace)
    await question.waitFor()
    assert.equal(await question.textContent(), `"keep.tvworkspace" already exists in ${mine}. Replace it?`)
    await page.locator('[data-test="replace-prompt-cancel"]').click()
    await question.waitFor({ state: 'hidden' })
    await page.waitForTimeout(300)
    assert.equal(readFileSync(workspace, 'utf8'), workspaceBytes)

    // Agreed, the workspace file is replaced.
    await page.locator('[data-test="save-workspace-as"]').click()
    await typePath(page, workspace)
    await question.waitFor()
    await page.locator('[data-test="replace-prompt-ok"]').click()
    await settled(() => (readFileSync(workspace, 'utf8') !== workspaceBytes) || null, Boolean)
    assert.match(readFileSync(workspace, 'utf8'), /app\.log/)
    assert.deepEqual(problems, [])
    await context.close()
  } finally {
    await app.stop()
  }
})
