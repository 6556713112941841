// The page in a real browser: it loads from the bridge, shows the home tab
// and calls a command; its security policy blocks eval.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserFixture } from './browser.mjs'

const fx = browserFixture({ args: ['--reportdir', '/tmp/reports-of-e2e'] })
const { skip } = fx

test('the first screen is the home tab, and the page reaches the bridge', { skip }, async () => {
  const page = await fx.browser.newPage()
  const problems = []
  page.on('pageerror', (e) => problems.push(e.message))
  await page.goto(fx.app.url)
  assert.equal(await page.title(), 'Sablemoor')
  const home = page.locator('[data-test="home-tab"]')
  await home.getByText('My Workspace').waitFor()
  assert.match(await home.innerText(), /No sessions yet — add one to get started\./)
  // The page's own bridge module answers a command.
  const answer = await page.evaluate(async () => {
    const res = await fetch('/ipc/test_mode_status', {
      method: 'POST',
      headers: { Authorization: `Bearer ${new URLSearchParams(location.hash.slice(1)).get('token')}` },
      body: '{}',
    })
    return { status: res.status, body: await res.json() }
  })
  assert.deepEqual(answer, { status: 200, body: null })
  // A string handed to setTimeout is evaluated by the page itself, so the
  // policy decides; the violation event names the refused source.
  const blocked = await page.evaluate(
    () =>
      new Promise((resolve) => {
        document.addEventListener('securitypolicyviolation', (e) => resolve(`${e.effectiveDirective} ${e.blockedURI}`))
        setTimeout('window.__evalRan = true', 0)
        setTimeout(() => resolve(window.__evalRan ? 'ran' : 'no answer'), 1000)
      }),
  )
  assert.equal(blocked, 'script-src eval')
  assert.deepEqual(problems, [])
  await page.close()
})
