// "Copy All" and "Copy All as HTML" of the results pane in a real browser:
// the rows of a search node reach the clipboard as the export answers them
// (plain text, and the decorated HTML document with its plain twin).
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { settled } from './harness.mjs'
import { browserFixture, openSession } from './browser.mjs'

const fx = browserFixture({
  log: { file: 'copy.log', text: Array.from({ length: 40 }, (_, i) => `${i % 4 === 1 ? 'ERROR' : 'INFO'} item ${i} <b>&'x'`).join('\n') + '\n' },
})
const { skip } = fx

test('Copy All puts the exported rows on the clipboard', { skip, timeout: 90000 }, async () => {
  const context = await fx.browser.newContext({ viewport: { width: 1400, height: 900 } })
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(fx.app.url).origin })
  const page = await context.newPage()
  const problems = []
  page.on('pageerror', (e) => problems.push(e.message))
  await page.goto(fx.app.url)
  await openSession(page, fx.logPath)
  await page.locator('[data-node-id="root"]').getByTitle('Add child filter').click()
  await page.locator('[data-test="pattern"]').fill('ERROR item (\\d+)')
  await page.locator('[data-test="apply"]').click()
  await page.locator('[data-test="run"]').click()
  await page.locator('[data-test="result-count"]').getByText('10 lines').waitFor({ timeout: 30000 })
  await page.getByText('Running Regex Analysis').waitFor({ state: 'hidden' })

  const expected = Array.from({ length: 10 }, (_, k) => `ERROR item ${4 * k + 1} <b>&'x'`)
  const canvas = page.locator('[data-test="result-pane"] canvas')
  await canvas.click({ button: 'right', position: { x: 120, y: 10 } })
  await page.getByRole('menuitem', { name: 'Copy All', exact: true }).click()
  const copied = await settled(() => page.evaluate(() => navigator.clipboard.readText()), (t) => t === expected.join('\n'))
  assert.equal(copied, expected.join('\n'))

  await canvas.click({ button: 'right', position: { x: 120, y: 10 } })
  await page.getByRole('menuitem', { name: 'Copy All as HTML' }).click()
  // The browser hands the HTML back re-serialised, so it is read as a document.
  const doc = await settled(() => page.evaluate(async () => {
    const items = await navigator.clipboard.read()
    const item = items.find((it) => it.types.includes('text/html'))
    const plain = items.find((it) => it.types.includes('text/plain'))
    if (!item) return null
    const d = new DOMParser().parseFromString(await (await item.getType('text/html')).text(), 'text/html')
    return {
      title: d.title,
      pre: d.querySelector('pre')?.textContent ?? '',
      style: d.querySelector('pre')?.getAttribute('style'),
      lines: [...d.querySelectorAll('pre > div > span')].map((e) => e.textContent),
      plain: plain ? await (await plain.getType('text/plain')).text() : null,
    }
  }), (d) => d?.pre?.includes('item 37'))
  assert.deepEqual(doc, {
    title: 'Results',
    pre: expected.join('\n'),
    style: 'font-family:monospace;white-space:pre-wrap;',
    lines: expected,
    plain: expected.join('\n'),
  })
  assert.deepEqual(problems, [])
  await context.close()
})
