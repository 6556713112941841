// Debian's chromium under playwright-core (from the interface's npm
// packages): found on PATH or through SABLEMOOR_CHROMIUM; never downloaded.
import { createRequire } from 'node:module'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { repoRoot } from './harness.mjs'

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
