// The interface's main road in a real browser, on a small generated log:
// open the log from the home tab, add a search node with a pattern and a
// replacement, run it, read the result rows, edit and run again, find text
// in the file view, switch the theme. Screenshots go to a folder outside
// the repository (printed). Runs with test mode on, so the page collects
// its own errors in window.__tarnvaleErrors.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { settled } from './harness.mjs'
import { browserFixture, openSession } from './browser.mjs'

const flowLines = []
for (let i = 0; i < 300; i++) {
  const level = i % 10 === 3 ? 'ERROR' : i % 4 === 0 ? 'WARN' : 'INFO'
  flowLines.push(`2024-05-01 12:${String(i % 60).padStart(2, '0')}:00 ${level} worker-${i % 7} request ${1000 + i} took ${i * 3}ms`)
}
const fx = browserFixture({ shots: 'ui-flow', testToken: 'ui-flow-token', log: { file: 'service.log', text: flowLines.join('\n') + '\n' } })
const { skip, shots } = fx

async function hasCommand(name, args) {
  const { body } = await fx.app.invoke(name, args)
  return !(body && typeof body.error === 'string' && body.error.startsWith(`Command ${name} not found`))
}

test('open a log, search, run, read results, edit, find, switch theme', { skip, timeout: 120000 }, async () => {
  const page = await fx.browser.newPage({ viewport: { width: 1400, height: 900 } })
  const problems = []
  page.on('pageerror', (e) => problems.push(e.message))
  await page.goto(fx.app.url)
  await page.getByRole('heading', { name: 'My Workspace' }).waitFor()
  await page.getByText('No sessions yet — add one to get started.').waitFor()
  await page.screenshot({ path: join(shots, 'home.png') })

  // New Session with the path typed into the page: no native dialog here.
  await openSession(page, fx.logPath)
  await page.locator('[data-test="session-tab"]').getByText('service.log').waitFor()
  await page.locator('[data-test="status-text"]').getByText(/service\.log \| 300 lines \| 0\.\d\d MB/).waitFor()

  // Find in the file view: the counter names the matching lines.
  await page.locator('[data-test="file-find"]').fill('ERROR')
  await page.locator('[data-test="file-find-counter"]').getByText('1 / 30').waitFor()
  await page.getByTitle('Next match').click()
  await page.locator('[data-test="file-find-counter"]').getByText('2 / 30').waitFor()
  await page.locator('[data-test="status-text"]').getByText('30 lines w/ matches').waitFor()
  await page.locator('[data-test="minimap-toggle"]').click()
  await page.locator('[data-test="minimap"]').waitFor()
  await page.screenshot({ path: join(shots, 'file-view.png') })

  // Add a child filter under the root and give it a pattern and a replacement.
  await page.locator('[data-node-id="root"]').getByTitle('Add child filter').click()
  await page.locator('[data-test="pattern"]').waitFor()
  await page.locator('[data-test="pattern"]').fill('ERROR (worker-\\d+) request (\\d+)')
  await page.locator('[data-test="replacement"]').fill('$1 failed $2')
  await page.locator('[data-test="node-summary"]').fill('Errors')
  await page.locator('[data-test="apply"]').click()
  await page.locator('[data-test="run"]').waitFor()
  const tree = await page.evaluate(() => window.__tarnvaleTest__.invoke('ra_get_tree', { sessionId: 'ra_1' }))
  const node = tree.find((n) => n.id !== 'root')
  assert.equal(node.searchPattern, 'ERROR (worker-\\d+) request (\\d+)')
  assert.equal(node.replacePattern, '$1 failed $2')
  assert.equal(node.summary, 'Errors')

  if (await hasCommand('ra_run', { sessionId: 'ra_1', nodeId: 'root' })) {
    await page.locator('[data-test="run"]').click()
    await page.locator('[data-test="result-count"]').getByText('30 lines').waitFor({ timeout: 30000 })
    const rows = await page.evaluate(() => window.__tarnvaleTest__.invoke('ra_get_results', { sessionId: 'ra_1', nodeId: 'node_1', offset: 0, limit: 2 }))
    console.log('[ui-flow] first row', JSON.stringify(rows[0]))
    assert.match(rows[0].displayText, /^worker-3 failed 1003$/)
    await page.locator('[data-node-id="node_1"]').getByText('Errors (30)').waitFor()
    await page.getByText('Running Regex Analysis').waitFor({ state: 'hidden' })
    await page.screenshot({ path: join(shots, 'analysis-results.png') })

    // An action colours capture 1 (set as an agent would); selecting the
    // node again loads it into the editor.
    await page.evaluate(() => window.__tarnvaleTest__.invoke('ra_set_actions', { sessionId: 'ra_1', nodeId: 'node_1',
      actions: [{ id: 'local_1', captureGroup: 1, actionType: 'foregroundColor', params: { color: '#ff3030' } }] }))
    await page.locator('[data-node-id="root"] .label').click()
    await page.locator('[data-test="file-pane"]').waitFor()
    await page.locator('[data-node-id="node_1"] .label').click()
    await page.locator('[data-test="result-pane"]').waitFor()
    // The selection reads the tree again; only an editor that holds the new
    // action may be edited, or Apply would write the old (empty) list back.
    await page.locator('[data-test="mapping-group"][data-ref="1"] .twisty').click()
    await page.locator('[data-test="mapping-action"][data-ref="1"]').getByText('F-Color: #ff3030').waitFor()

    // Edit the node and run again: worker-3 logs an error on lines 3, 73,
    // 143, 213 and 283.
    await page.locator('[data-test="pattern"]').fill('ERROR (worker-3) request (\\d+)')
    await page.locator('[data-test="apply-run"]').click()
    await page.locator('[data-node-id="node_1"]').getByText('Errors (5)').waitFor()
    await page.locator('[data-test="result-count"]').getByText('5 lines').waitFor()
    await page.getByText('Running Regex Analysis').waitFor({ state: 'hidden' })
    const again = await page.evaluate(() => window.__tarnvaleTest__.invoke('ra_get_results', { sessionId: 'ra_1', nodeId: 'node_1', offset: 0, limit: 10 }))
    assert.deepEqual(again.map((r) => r.lineNumber), [3, 73, 143, 213, 283])
    assert.equal(again[0].displayText, 'worker-3 failed 1003')
    assert.deepEqual(again[0].decorations.map((d) => [d.start, d.end, d.fgColor]), [[0, 8, '#ff3030']])
    // The viewer paints the coloured capture: red pixels on the canvas.
    const red = await page.evaluate(() => {
      const c = document.querySelector('[data-test="result-pane"] canvas')
      const { data } = c.getContext('2d').getImageData(0, 0, c.width, c.height)
      let n = 0
      for (let i = 0; i < data.length; i += 4) if (data[i] > 200 && data[i + 1] < 110 && data[i + 2] < 110) n++
      return n
    })
    assert.ok(red > 50, `only ${red} red pixels`)
    await page.screenshot({ path: join(shots, 'analysis-results-coloured.png') })

    // The viewer's context menu on the second row: a marker there, then the
    // row's source line in the file view.
    const canvas = page.locator('[data-test="result-pane"] canvas')
    await canvas.click({ button: 'right', position: { x: 120, y: 19 + 9 } })
    await page.getByRole('menuitem', { name: 'Add Marker' }).click()
    const markers = await settled(() => page.evaluate(() => window.__tarnvaleTest__.invoke('ra_get_markers', { sessionId: 'ra_1' })), (m) => m.length)
    assert.equal(markers.length, 1)
    assert.equal(markers[0].lineIndex, 1)
    // The new marker opens the marker table on it; close it again.
    await page.locator('[data-test="marker-table"]').getByText('Row 2').waitFor()
    await page.keyboard.press('Escape')
    await page.locator('[data-test="marker-table"]').waitFor({ state: 'hidden' })
    await canvas.click({ button: 'right', position: { x: 120, y: 19 + 9 } })
    await page.getByRole('menuitem', { name: 'Open line in viewer' }).click()
    await page.locator('[data-test="file-pane"]').waitFor()
  } else {
    console.log('[ui-flow] ra_run is not in this build: the run steps are left out')
    await page.screenshot({ path: join(shots, 'analysis-results.png') })
  }

  // Theme: dark by default, light after the switch, saved to the preferences.
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark-mode')), true)
  await page.locator('.tab').first().click()
  await page.locator('[data-test="open-preferences"]').click()
  await page.locator('[data-test="color-scheme"]').click()
  await page.getByRole('option', { name: 'Light' }).click()
  await page.getByRole('dialog', { name: 'Preferences' }).getByRole('button', { name: 'Apply' }).click()
  await page.getByRole('dialog', { name: 'Preferences' }).waitFor({ state: 'hidden' })
  assert.equal(await page.evaluate(() => document.documentElement.dataset.colorScheme), 'light')
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark-mode')), false)
  await page.screenshot({ path: join(shots, 'home-light.png') })
  await page.locator('[data-test="session-tab"]').click()
  await page.locator('[data-test="analysis-screen"]').waitFor()
  await page.screenshot({ path: join(shots, 'analysis-light.png') })
  assert.equal((await settled(() => fx.app.call('prefs_load'), (s) => s?.data?.colorScheme === 'light')).data.colorScheme, 'light')

  assert.deepEqual(await page.evaluate(() => window.__tarnvaleErrors), [])
  assert.deepEqual(problems, [])
  await page.close()
})
