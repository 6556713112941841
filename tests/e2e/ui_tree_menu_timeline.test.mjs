// The filter tree's context menu and a timeline chart in a real browser,
// over one search node shown as a table of jobs (lane, start, end):
// - the menu is drawn in the theme's style: a plain list, a gap between
//   icon and text, a band under the entry pointed at, and "Add chart" as a
//   submenu that opens beside the menu, not inside it; "Duplicate branch"
//   has its title;
// - a timeline chart set up the way an agent does it, without value axes,
//   is drawn, and the settings panel shows and keeps its type.
import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { settled } from './harness.mjs'
import { browserFixture, openSessionPage, addSummaryChild, runUntilNodeShows, untilStill } from './browser.mjs'

// Six jobs in three lanes.
const jobs = [['build', 0, 40], ['test', 40, 90], ['build', 50, 70], ['deploy', 90, 120], ['test', 120, 130], ['deploy', 130, 180]]
const fx = browserFixture({
  shots: 'tree-menu-timeline',
  testToken: 'tree-menu-timeline-token',
  log: { file: 'jobs.log', text: jobs.map(([lane, s, e]) => `job lane=${lane} start=${s} end=${e}`).join('\n') + '\n' },
})
const { skip, shots } = fx
const invoke = (page, name, args) => page.evaluate(([n, a]) => window.__tarnvaleTest__.invoke(n, a), [name, args])

let page = null
let problems = []
const session = 'ra_1'

// One session whose search node node_1 is shown as a table of its jobs,
// with a timeline chart under it that names no value axis; made by the
// first test that needs it.
let made = null
const ready = () => (made ??= open())
async function open() {
  ({ page } = await openSessionPage(fx, { consoleErrors: true, problems }))
  await addSummaryChild(page, 'lane=(\\w+) start=(\\d+) end=(\\d+)', 'Jobs')
  await invoke(page, 'ra_update_node', { sessionId: session, nodeId: 'node_1', pattern: 'lane=(\\w+) start=(\\d+) end=(\\d+)', replacement: '',
    searchType: 'pcre2', resultView: 'table', summary: 'Jobs', tableConfig: { tableName: '', subRowMode: false,
      columns: [{ header: 'Lane', captureRef: '1' }, { header: 'Start', captureRef: '2' }, { header: 'End', captureRef: '3' }] } })
  const chart = await invoke(page, 'ra_add_graph_node', { sessionId: session, parentId: 'node_1', chartType: 'timeline' })
  await invoke(page, 'ra_set_graph_config', { sessionId: session, nodeId: chart, config: { chartType: 'timeline', xAxis: { captureRef: '2', label: 'Start' },
    endAxis: { captureRef: '3' }, laneAxis: { captureRef: '1' } } })
  await runUntilNodeShows(page, 'node_1', 'Jobs (6)')
}
after(async () => page?.close())

test('the tree menu is styled as the theme\'s menus, with its submenu beside it', { skip, timeout: 60000 }, async () => {
  await ready()
  await page.locator('[data-node-id="node_1"] .label').click({ button: 'right' })
  const menu = page.locator('.p-contextmenu:visible')
  await menu.waitFor()
  const entry = (name) => menu.getByRole('menuitem', { name, exact: true })
  // The menu grows into place too: its entries are measured once it has.
  await menu.evaluate(untilStill)
  const look = await entry('Run from here').evaluate((li) => {
    const list = li.closest('ul')
    const icon = li.querySelector('.pi').getBoundingClientRect()
    const label = [...li.querySelectorAll('span')].find((s) => s.textContent.trim() === 'Run from here').getBoundingClientRect()
    return { listStyle: getComputedStyle(list).listStyleType, gap: label.left - icon.right, padding: parseFloat(getComputedStyle(li.querySelector('a')).paddingLeft) }
  })
  assert.equal(look.listStyle, 'none')
  assert.ok(look.gap >= 4, `icon and text ${look.gap} pixels apart`)
  assert.ok(look.padding >= 4, `entry padded by ${look.padding} pixels`)

  // The band under the entry pointed at.
  const band = (name) => entry(name).evaluate((li) => getComputedStyle(li.firstElementChild).backgroundColor)
  const plain = await band('Copy subtree')
  await entry('Copy subtree').hover()
  await settled(() => band('Copy subtree'), (c) => c !== plain, 2000)
  // The band fades in: its colour is read once it has.
  await entry('Copy subtree').locator(':scope > *').first().evaluate(untilStill)
  const hovered = await band('Copy subtree')
  assert.notEqual(hovered, plain)
  assert.notEqual(hovered, 'rgba(0, 0, 0, 0)')

  assert.equal(await entry('Duplicate branch').getAttribute('title'),
    'Clone this node and all its descendants as a sibling — useful for scratch/experimentation workflows')

  // The chart types stay hidden until the entry opens them beside the menu.
  const histogram = entry('Histogram')
  assert.equal(await histogram.isVisible(), false)
  await entry('Add chart  (Table view required)').click()
  await histogram.waitFor()
  // The submenu grows into place; its place is read once it has.
  await histogram.locator('xpath=ancestor::ul[1]').evaluate(untilStill)
  const [outer, inner] = await Promise.all([entry('Add chart  (Table view required)'), histogram].map((l) => l.evaluate((li) => {
    const r = li.closest('ul').getBoundingClientRect()
    return { left: r.left, right: r.right, entryRight: li.getBoundingClientRect().right, position: getComputedStyle(li.closest('ul')).position }
  })))
  assert.equal(inner.position, 'absolute')
  // It starts where the entry that opened it ends, on the menu's own edge.
  assert.ok(inner.left >= outer.entryRight - 1 && inner.left <= outer.right + 8,
    `the submenu starts at ${inner.left}, the entry ends at ${outer.entryRight} and the menu at ${outer.right}`)
  assert.equal(await histogram.evaluate((li) => getComputedStyle(li.closest('ul')).listStyleType), 'none')
  await page.screenshot({ path: join(shots, 'tree-menu.png') })
  await page.keyboard.press('Escape')
  await menu.waitFor({ state: 'hidden' })
  assert.deepEqual(problems, [])
})

test('a timeline without value axes is drawn, and the panel shows and keeps its type', { skip, timeout: 60000 }, async () => {
  await ready()
  const tree = await invoke(page, 'ra_get_tree', { sessionId: session })
  const chart = tree.find((n) => n.nodeKind === 'graph')
  assert.equal(chart.graphConfig.yAxes?.length ?? 0, 0)
  const row = page.locator(`[data-node-id="${chart.id}"] .label`)
  if (!(await row.isVisible())) {
    await page.locator('.p-tree-node-content', { has: page.locator('[data-node-id="node_1"]') }).locator('.p-tree-node-toggle-button').click()
  }
  await row.click()
  await page.locator('[data-test="chart-editor"]').waitFor()
  // One bar per job, in three lanes.
  const bars = page.locator('[data-test="graph-plot"] svg g.trace.bars g.point path')
  assert.equal(await settled(() => bars.count(), (n) => n === jobs.length, 30000), jobs.length)
  const ticks = await page.locator('[data-test="graph-plot"] svg .ytick text').allTextContents()
  assert.deepEqual(ticks, ['build', 'test', 'deploy'])
  assert.equal((await page.locator('[data-test="chart-type"]').textContent()).trim(), 'Timeline / Swim-lane')
  await page.screenshot({ path: join(shots, 'timeline.png') })

  // An edit in the panel and Apply keep the timeline and its axes.
  await page.locator('[data-test="chart-title"]').fill('Jobs by lane')
  await page.locator('[data-test="chart-apply"]').click()
  const stored = await settled(async () => (await invoke(page, 'ra_get_tree', { sessionId: session })).find((n) => n.id === chart.id).graphConfig,
    (c) => c.title === 'Jobs by lane')
  assert.equal(stored.chartType, 'timeline')
  assert.deepEqual([stored.xAxis?.captureRef, stored.endAxis?.captureRef, stored.laneAxis?.captureRef], ['2', '3', '1'])
  assert.equal(await settled(() => bars.count(), (n) => n === jobs.length), jobs.length)
  assert.deepEqual(problems, [])
  assert.deepEqual(await page.evaluate(() => window.__tarnvaleErrors), [])
})
