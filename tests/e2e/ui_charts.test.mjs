// Charts in a real browser over the bridge: a search node with a capture
// shown as a table, a histogram chart added under it from the tree's menu,
// drawn by the chart library as SVG bars; the legend state survives
// switching nodes. Screenshots go to SABLEMOOR_SHOTS_DIR or a printed
// folder outside the repository.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { settled } from './harness.mjs'
import { browserFixture, openSessionPage, addSummaryChild, runUntilNodeShows } from './browser.mjs'

// 40 requests: durations 10, 20, ... 400 ms, so 4 bins hold 10 each.
const chartLines = []
for (let i = 1; i <= 40; i++) chartLines.push(`12:00:${String(i).padStart(2, '0')} INFO request ${i} took ${i * 10}ms`, `12:00:${String(i).padStart(2, '0')} DEBUG tick`)
const fx = browserFixture({ shots: 'ui-charts', testToken: 'ui-charts-token', log: { file: 'latency.log', text: chartLines.join('\n') + '\n' } })
const { skip, shots } = fx

const invoke = (page, name, args) => page.evaluate(([n, a]) => window.__tarnvaleTest__.invoke(n, a), [name, args])

test('a histogram under a table node is drawn as SVG bars', { skip, timeout: 120000 }, async () => {
  const { page, problems } = await openSessionPage(fx, { consoleErrors: true })

  await addSummaryChild(page, 'took (\\d+)ms', 'Requests')
  // The table view of the search node: one column over capture 1.
  await invoke(page, 'ra_update_node', { sessionId: 'ra_1', nodeId: 'node_1', pattern: 'took (\\d+)ms', replacement: '', searchType: 'pcre2',
    resultView: 'table', tableConfig: { tableName: '', columns: [{ header: 'Duration', captureRef: '1' }], subRowMode: false }, summary: 'Requests' })
  await runUntilNodeShows(page, 'node_1', 'Requests (40)')

  // The tree's menu adds the chart; its first settings take the column.
  await page.locator('[data-node-id="node_1"]').click({ button: 'right' })
  await page.getByRole('menuitem', { name: 'Add chart  (Table view required)' }).hover()
  await page.getByRole('menuitem', { name: 'Histogram' }).click()
  await page.locator('[data-test="chart-editor"]').waitFor()
  const tree = await invoke(page, 'ra_get_tree', { sessionId: 'ra_1' })
  const chart = tree.find((n) => n.nodeKind === 'graph')
  assert.deepEqual(chart.graphConfig.yAxes, [{ captureRef: '1', label: 'Duration' }])
  assert.equal(chart.graphConfig.xAxis, undefined)
  // The status bar names the chart by its working title, "Chart" without one,
  // and shows no result-storage badge for it.
  const statusText = page.locator('[data-test="status-text"]')
  assert.equal(await statusText.textContent(), 'Chart')
  assert.equal(await page.locator('[data-test="status-bar"] .pi-bolt, [data-test="status-bar"] .pi-save').count(), 0)
  await page.locator('[data-test="chart-title"]').fill('Request durations')
  await page.waitForFunction(() => document.querySelector('[data-test="status-text"]')?.textContent === 'Request durations')
  await page.locator('[data-test="chart-title"]').fill('')
  await page.waitForFunction(() => document.querySelector('[data-test="status-text"]')?.textContent === 'Chart')

  // Four bins: the view draws four bars into the SVG.
  await page.locator('[data-test="chart-bins"] input').fill('4')
  await page.locator('[data-test="chart-bins"] input').press('Tab')
  await page.locator('[data-test="chart-apply"]').click()
  const bars = page.locator('[data-test="graph-plot"] svg g.trace.bars g.point path')
  await bars.first().waitFor({ timeout: 30000 }).catch(async (e) => {
    await page.screenshot({ path: join(shots, 'chart-failed.png') })
    throw new Error(`${e.message}\npage problems: ${problems.join(' | ')}`)
  })
  assert.equal(await settled(() => bars.count(), (n) => n === 4), 4)
  const heights = await bars.evaluateAll((ps) => ps.map((p) => Math.round(p.getBBox().height)))
  assert.equal(new Set(heights).size, 1, `equal bins, heights ${heights}`)
  assert.ok(heights[0] > 50, `bars ${heights[0]} px high`)
  for (const p of ['p50', 'p95', 'p99']) await page.locator('[data-test="graph-plot"] svg').getByText(p, { exact: true }).waitFor()
  const stored = (await invoke(page, 'ra_get_tree', { sessionId: 'ra_1' })).find((n) => n.id === chart.id)
  assert.equal(stored.graphConfig.binCount, 4)
  await page.screenshot({ path: join(shots, 'chart-histogram.png') })

  // Hiding the trace in the legend survives selecting another node and back.
  const legendOpacity = () => page.locator('[data-test="graph-plot"] .legend .traces').first().evaluate((e) => e.style.opacity)
  await page.locator('[data-test="graph-plot"] .legend .traces .legendtoggle').first().click()
  // A legend click takes effect after the double-click interval.
  assert.equal(await settled(legendOpacity, (o) => o === '0.5'), '0.5')
  await page.locator('[data-node-id="node_1"] .label').click()
  await page.locator('[data-test="graph-view"]').waitFor({ state: 'detached' })
  await page.locator(`[data-node-id="${chart.id}"] .label`).click()
  await page.locator('[data-test="graph-plot"] .legend .traces').first().waitFor()
  assert.equal(await legendOpacity(), '0.5')
  assert.equal(await bars.count(), 0)

  assert.deepEqual(problems, [])
  assert.deepEqual(await page.evaluate(() => window.__tarnvaleErrors), [])
})
