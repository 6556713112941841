// The home sidebar's dialogs in a real browser. Preferences: each tab
// changes a value that reaches the stored preferences, a spill switch
// without a folder applies nothing, and Start and Stop on the agent-server
// tab change the indicator. About: the version and the shipped libraries.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { freePort, repoRoot, settled } from './harness.mjs'
import { watchPageProblems, dialogOpened, browserFixture } from './browser.mjs'

const fx = browserFixture({ shots: 'preferences', beforeStop: ({ app }) => app.call('mcp_stop').catch(() => {}) })
const { skip, shots } = fx

// The stored record once `pred` holds for it (the store saves 150 ms after a change).
async function storedWhen(pred, what) {
  const rec = await settled(() => fx.app.call('prefs_load'), (r) => r && pred(r))
  if (rec && pred(rec)) return rec
  assert.fail(`the stored preferences never showed ${what}`)
}

async function choose(page, selectTest, option) {
  await page.locator(`[data-test="${selectTest}"]`).click()
  await page.getByRole('option', { name: option, exact: true }).click()
}

test('each preference tab changes a saved value; Start and Stop change the indicator', { skip, timeout: 120000 }, async () => {
  const page = await fx.browser.newPage({ viewport: { width: 1280, height: 900 } })
  const problems = watchPageProblems(page)
  await page.goto(fx.app.url)
  const dialog = page.locator('[data-test="preferences"]')

  // Presentation: the theme waits for Apply.
  await page.locator('[data-test="open-preferences"]').click()
  await dialogOpened(dialog)
  await page.screenshot({ path: join(shots, 'prefs-presentation.png') })
  await choose(page, 'color-scheme', 'Light')
  assert.equal((await fx.app.call('prefs_load'))?.data?.colorScheme ?? 'dark', 'dark', 'nothing is saved before Apply')
  await page.locator('[data-test="prefs-apply"]').click()
  await dialog.waitFor({ state: 'hidden' })
  await storedWhen((r) => r.data.colorScheme === 'light', 'the light theme')

  // Buffering & Storage: spill on without a folder applies nothing, not even
  // the buffer size edited beside it; with a folder both are saved.
  await page.locator('[data-test="open-preferences"]').click()
  await dialogOpened(dialog)
  await page.locator('[data-test="prefs-tab-buffering"]').click()
  await page.locator('[data-test="buffer-size"]').fill('20000')
  await page.locator('[data-test="run-timeout"]').fill('10')
  await page.locator('[data-test="spill-enabled"]').click()
  await page.locator('[data-test="prefs-tab-presentation"]').click()
  await page.locator('[data-test="prefs-apply"]').click()
  await page.locator('[data-test="spill-error"]').getByText('A spill directory is required when disk storage is enabled.').waitFor()
  assert.equal(await page.locator('[data-test="prefs-tab-buffering"]').getAttribute('aria-selected'), 'true')
  await page.screenshot({ path: join(shots, 'prefs-buffering-spill-error.png') })
  await new Promise((r) => setTimeout(r, 400))
  assert.equal((await fx.app.call('prefs_load')).data.bufferSize, 3000)
  const spillDir = join(fx.app.home, 'spill')
  await page.locator('[data-test="spill-dir"]').fill(spillDir)
  assert.equal(await page.locator('[data-test="spill-error"]').count(), 0, 'typing clears the error')
  await page.locator('[data-test="prefs-apply"]').click()
  await dialog.waitFor({ state: 'hidden' })
  const rec = await storedWhen((r) => r.data.bufferSize === 20000, 'the new buffer size')
  assert.deepEqual([rec.data.spillEnabled, rec.data.spillDirectory, rec.data.runTimeoutMs], [true, spillDir, 15000])
  await page.locator('[data-test="open-preferences"]').click()
  await dialogOpened(dialog)
  await page.locator('[data-test="prefs-tab-buffering"]').click()
  assert.equal(await page.locator('[data-test="run-timeout"]').inputValue(), '15', 'the clamped time-out shows at the next opening')

  // PDF: a change takes effect at once and stays after Cancel.
  await page.locator('[data-test="prefs-tab-pdf"]').click()
  await choose(page, 'paper-size', 'Letter Landscape (279 × 216 mm)')
  await page.locator('[data-test="pdf-body-size"]').fill('40')
  await page.locator('[data-test="pdf-body-size"]').blur()
  await page.screenshot({ path: join(shots, 'prefs-pdf.png') })
  await page.locator('[data-test="prefs-cancel"]').click()
  await dialog.waitFor({ state: 'hidden' })
  await storedWhen((r) => r.data.pdfPageSize === 'letter-landscape' && r.data.pdfBodyFontSize === 24, 'the paper size and the clamped body size')

  // MCP Server: the indicator opens the tab; Start and Stop change it.
  const indicator = page.locator('[data-test="mcp-indicator"]')
  assert.equal((await indicator.textContent()).trim(), 'MCP: off')
  await indicator.click()
  await dialogOpened(dialog)
  assert.equal(await page.locator('[data-test="prefs-tab-mcp"]').getAttribute('aria-selected'), 'true')
  await page.locator('[data-test="mcp-banner"]').getByText('MCP server stopped').waitFor()
  const port = await freePort()
  await page.locator('[data-test="mcp-port"]').fill(String(port))
  await page.locator('[data-test="mcp-start"]').click()
  await page.locator('[data-test="mcp-banner"]').getByText(`MCP server running on port ${port} — 0 clients connected`).waitFor()
  await page.locator('.tab-status-on[title="Running on port ' + port + '"]').waitFor()
  assert.equal((await indicator.textContent()).trim(), 'MCP: on')
  const status = await fx.app.call('mcp_status')
  assert.equal(status.running, true)
  assert.equal(await page.locator('[data-test="mcp-token"]').inputValue(), status.token)
  const snippets = await page.locator('[data-test="mcp-snippets"]').textContent()
  assert.ok(snippets.includes(`http://localhost:${port}/sse?token=${encodeURIComponent(status.token)}`), 'the snippets carry the token')
  await page.locator('[data-test="max-iterations"]').fill('30')
  await page.screenshot({ path: join(shots, 'prefs-mcp-running.png'), fullPage: true })
  await page.locator('[data-test="mcp-stop"]').click()
  await page.locator('[data-test="mcp-banner"]').getByText('MCP server stopped').waitFor()
  assert.equal((await indicator.textContent()).trim(), 'MCP: off')
  assert.equal((await fx.app.call('mcp_status')).running, false)
  await page.locator('[data-test="prefs-apply"]').click()
  await dialog.waitFor({ state: 'hidden' })
  await storedWhen((r) => r.data.ollamaMaxIterations === 30, 'the tool-call limit')
  assert.deepEqual(problems, [])
})

test('About shows the version and the shipped libraries and fonts', { skip, timeout: 60000 }, async () => {
  const page = await fx.browser.newPage({ viewport: { width: 1280, height: 900 } })
  const problems = watchPageProblems(page)
  await page.goto(fx.app.url)
  await page.locator('[data-test="open-about"]').click()
  const dialog = page.locator('[data-test="about"]')
  await dialog.waitFor()
  // The shell answers the product's version, the one the interface's package carries too.
  const { version } = JSON.parse(readFileSync(join(repoRoot, 'ui', 'package.json'), 'utf8'))
  await page.locator('[data-test="about-version"]').getByText(`Version ${version}`, { exact: true }).waitFor()
  await page.screenshot({ path: join(shots, 'about.png') })
  await page.locator('[data-test="about-tab-thirdparty"]').click()
  await dialog.getByRole('link', { name: 'vue', exact: true }).waitFor()
  const fonts = await page.locator('[data-test="about-bundled"]').textContent()
  assert.ok(fonts.includes('Liberation Fonts (Sans, Mono)2.00.1SIL Open Font License 1.1'), fonts)
  assert.ok(fonts.includes('JetBrains Mono2.304SIL Open Font License 1.1'), fonts)
  const backend = await page.locator('[data-test="about-backend"]').textContent()
  assert.ok(backend.includes('libpcre2-dev'), backend)
  assert.ok(!backend.includes('libgtest-dev'), 'test-only packages are not listed')
  const texts = await dialog.locator('pre.licences').textContent()
  assert.ok(texts.includes(`${'='.repeat(78)}\nvue\n${'='.repeat(78)}\nThe MIT License`), texts.slice(0, 300))
  await page.screenshot({ path: join(shots, 'about-third-party.png') })
  await dialog.getByRole('button', { name: 'Close' }).last().click()
  await dialog.waitFor({ state: 'hidden' })
  assert.deepEqual(problems, [])
})
