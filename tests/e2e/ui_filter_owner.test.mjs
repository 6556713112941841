// One filter file, one open session, in the browser host (the page asks
// for paths in its own field): see filter_owner.mjs for the steps.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { buildDir, startSablemoor } from './harness.mjs'
import { chromiumPath, launchChromium, watchPageProblems, dialogOpened } from './browser.mjs'
import { filterOwnerScenario } from './filter_owner.mjs'

const skip = chromiumPath() ? false : 'chromium is not installed'
const dir = mkdtempSync(join(tmpdir(), 'sablemoor-filter-owner-'))
const shots = join(buildDir, 'e2e-artifacts')
let browser = null

before(async () => {
  mkdirSync(shots, { recursive: true })
  mkdirSync(join(dir, 'prefs'))
  for (const name of ['a', 'b']) writeFileSync(join(dir, `${name}.log`), `INFO ${name}\nERROR ${name}-disk\n`)
  if (!skip) browser = await launchChromium()
})
after(async () => {
  await browser?.close()
  rmSync(dir, { recursive: true, force: true })
})

test('a filter file belongs to one open session in the browser host', { skip, timeout: 240000 }, async () => {
  const app = await startSablemoor({ env: { WOX_TV_PREFS_DIR: join(dir, 'prefs') } })
  try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } })
    const page = await context.newPage()
    // The back end refuses the second row's load of the shared file.
    const problems = watchPageProblems(page, (url, status) => status === 400 && url.endsWith('/ipc/ra_load'))
    await page.goto(app.url)
    await page.locator('[data-test="home-tab"]').waitFor()
    const field = page.locator('[data-test="path-prompt"]')
    const prompt = page.locator('.p-dialog').filter({ has: field })
    await filterOwnerScenario({
      dir,
      run: (script) => page.evaluate(script),
      async loadWorkspace(path) {
        await page.locator('[data-test="workspace-path-open"]').click()
        await dialogOpened(prompt)
        await field.fill(path)
        await page.locator('[data-test="path-prompt-ok"]').click()
      },
      async saveDialog(path) {
        await dialogOpened(prompt)
        if (path === null) await prompt.getByRole('button', { name: 'Cancel' }).click()
        else {
          await field.fill(path)
          await page.locator('[data-test="path-prompt-ok"]').click()
        }
        await prompt.waitFor({ state: 'hidden' })
      },
      shot: (name) => page.screenshot({ path: join(shots, `filter-owner-${name}.png`) }),
    })
    assert.deepEqual(problems, [])
    await context.close()
  } finally {
    await app.stop()
  }
})
