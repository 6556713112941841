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
