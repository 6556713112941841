// The table viewer on a node of many rows (10,000,000 by default, so the
// node's results spill to disk), in Debian chromium over the bridge: the
// time from selecting the node to its first painted rows, a sort by a
// number column (both ways), a pattern filter on a column and its reset,
// a find, and a scroll to the middle of the table. A benchmark: it prints
// a table of times and never fails.
//   node bench/table_viewer_bench.mjs [rows] [rounds]
// BUILD_DIR names the build (default build/); BENCH_DATA the folder of the
// generated log (default $TMPDIR/sablemoor-bench).
import { createWriteStream, existsSync, mkdirSync, statSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { performance } from 'node:perf_hooks'
import { startSablemoor } from '../tests/e2e/harness.mjs'
import { launchChromium, chromiumPath } from '../tests/e2e/browser.mjs'

const rows = Math.max(100_000, Number(process.argv[2] ?? 10_000_000))
const rounds = Number(process.argv[3] ?? 3)
const data = process.env.BENCH_DATA ?? join(tmpdir(), 'sablemoor-bench')
const logPath = join(data, `table-${rows}.log`)
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// "LEVEL id=N user=uK ms=M": ids in order, users and times scattered.
// Rows: at least 100,000, so the times 0 and 99999 both occur.
async function generate() {
  if (existsSync(logPath)) return
  mkdirSync(data, { recursive: true })
  const out = createWriteStream(logPath)
  const levels = ['INFO', 'INFO', 'INFO', 'WARN', 'ERROR', 'DEBUG']
  let s = 0x9e3779b9
  const rand = () => ((s = (s * 1103515245 + 12345) >>> 0) >>> 8)
  let chunk = ''
  for (let i = 0; i < rows; i++) {
    // The times run through every value of 0 … 99999 (7919 is prime to 100000).
    chunk += `${levels[rand() % levels.length]} id=${i} user=u${rand() % 5000} ms=${(i * 7919) % 100000}\n`
    if (chunk.length > 1 << 20) {
      if (!out.write(chunk)) await new Promise((r) => out.once('drain', r))
      chunk = ''
    }
  }
  out.write(chunk)
  await new Promise((r) => out.end(r))
}

async function painted(page) {
  return page.locator('[data-test="table-canvas"]').evaluate((el) => JSON.parse(el.dataset.painted ?? 'null'))
}
// Milliseconds until `pred` holds for the painted state (polled every 5 ms).
let step = ''
async function until(page, pred, limitMs = Number(process.env.BENCH_STEP_LIMIT_MS ?? 600_000)) {
  const t0 = performance.now()
  for (;;) {
    const p = await painted(page).catch(() => null)
    if (p && pred(p)) return performance.now() - t0
    if (performance.now() - t0 > limitMs) {
      if (process.env.BENCH_SHOT) await page.screenshot({ path: process.env.BENCH_SHOT })
      throw new Error(`${step} timed out: ${JSON.stringify(p)?.slice(0, 300)}`)
    }
    await sleep(5)
  }
}
const glyphX = (p, i, which) => {
  const right = p.widths.slice(0, i + 1).reduce((a, b) => a + b, 0)
  return which === 'sort' ? right - 34 : right - 12
}
async function note(page, what, ms) {
  const heap = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0).catch(() => -1)
  console.log(`  ${what}: ${ms.toFixed(0)} ms, heap ${(heap / 2 ** 20).toFixed(0)} MiB`)
}
const col = (p, i) => p.rows.map((r) => Number(r[i]))
const sortedBy = (p, i, desc) => p.rows.length > 5 && col(p, i).every((v, k, a) => k === 0 || (desc ? a[k - 1] >= v : a[k - 1] <= v))

async function main() {
  if (!chromiumPath()) {
    console.log('chromium is not installed; nothing measured')
    return
  }
  let t = performance.now()
  await generate()
  console.log(`log: ${logPath} (${(statSync(logPath).size / 2 ** 20).toFixed(0)} MiB, ${rows} lines, ready in ${((performance.now() - t) / 1000).toFixed(1)} s)`)
  const app = await startSablemoor()
  // Rows beyond the first 10,000 of a node go to disk (BENCH_SPILL=0 keeps them in memory).
  if (process.env.BENCH_SPILL !== '0') {
    const spillDir = join(app.home, 'tmp', 'spill')
    mkdirSync(spillDir, { recursive: true })
    await app.call('prefs_save', { prefs: { data: { spillEnabled: true, spillDirectory: spillDir, spillThreshold: 10000 } } })
  }
  const browser = await launchChromium()
  const results = { 'run (back end)': [], 'first paint': [], 'sort ascending': [], 'sort descending': [], 'pattern filter': [], 'reset': [], 'find': [], 'scroll to middle': [] }
  try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } })
    const page = await context.newPage()
    await page.goto(app.url)
    await page.locator('[data-test="add-session"]').click()
    await page.locator('[data-test="new-session-path"]').fill(logPath)
    await page.locator('[data-test="create-session"]').click()
    await page.locator('[data-test="analysis-screen"]').waitFor({ timeout: 600_000 })
    await page.locator('[data-node-id="root"]').getByTitle('Add child filter').click()
    await page.locator('[data-test="pattern"]').fill('(\\w+) id=(\\d+) user=(\\w+) ms=(\\d+)')
    await page.locator('label[for="rv-table"]').click()
    await page.locator('[data-test="table-headers"]').fill('Level; Id; User; Ms')
    await page.locator('[data-test="table-refs"]').fill('$1; $2; $3; $4')
    await page.locator('[data-test="table-sort-types"]').fill('string; decimal; string; decimal')
    t = performance.now()
    await page.locator('[data-test="apply-run"]').click()
    await page.locator('[data-test="table-count"]').getByText(`${rows} rows`).waitFor({ timeout: 1_800_000 })
    await page.getByText('Running Regex Analysis').waitFor({ state: 'hidden', timeout: 600_000 })
    results['run (back end)'].push(performance.now() - t); await note(page, 'run (back end)', results['run (back end)'].at(-1))
    const nodeId = await page.locator('[data-node-id]:not([data-node-id="root"])').first().getAttribute('data-node-id')
    const spilled = await page.locator('[title^="Results stored on disk"]').count()
    console.log(`node ${nodeId}: ${spilled ? 'results on disk' : 'results in memory'}`)
    const canvas = page.locator('[data-test="table-canvas"] canvas')
    const box = page.locator('[data-test="table-canvas"]')

    for (let r = 0; r < rounds; r++) {
      await page.locator('[data-node-id="root"] .label, [data-node-id="root"]').first().click()
      await page.locator('[data-test="table-canvas"]').waitFor({ state: 'detached' })
      step = 'first paint'
      t = performance.now()
      await page.locator(`[data-node-id="${nodeId}"]`).first().click()
      await page.locator('[data-test="table-canvas"]').waitFor()
      await until(page, (p) => p.first === 0 && p.rows.length > 5)
      console.log(`round ${r + 1}`)
      results['first paint'].push(performance.now() - t); await note(page, 'first paint', results['first paint'].at(-1))
      let p = await painted(page)

      step = 'sort ascending'
      t = performance.now()
      await canvas.click({ position: { x: glyphX(p, 3, 'sort'), y: 15 } })
      await until(page, (q) => sortedBy(q, 3, false) && q.rows[0][3] === '0')
      results['sort ascending'].push(performance.now() - t); await note(page, 'sort ascending', results['sort ascending'].at(-1))
      p = await painted(page)
      step = 'sort descending'
      t = performance.now()
      await canvas.click({ position: { x: glyphX(p, 3, 'sort'), y: 15 } })
      await until(page, (q) => sortedBy(q, 3, true) && q.rows[0][3] === '99999')
      results['sort descending'].push(performance.now() - t); await note(page, 'sort descending', results['sort descending'].at(-1))

      // Many distinct users: the filter asks for a pattern.
      step = 'pattern filter'
      t = performance.now()
      await canvas.click({ position: { x: glyphX(p, 2, 'filter'), y: 15 } })
      await page.locator('[data-test="table-filter-pattern"]').fill('u12.*')
      await page.locator('[data-test="table-filter-apply"]').click()
      await until(page, (q) => q.rows.length > 5 && q.rows.every((row) => row[2].startsWith('u12')))
      results['pattern filter'].push(performance.now() - t); await note(page, 'pattern filter', results['pattern filter'].at(-1))

      step = 'reset'
      t = performance.now()
      await page.locator('[data-test="table-reset"]').click()
      await page.locator('[data-test="table-count"]').getByText(`${rows} rows`).waitFor({ timeout: 600_000 })
      await until(page, (q) => q.rows.length > 5 && q.rows[0][1] === '0' && q.rows[1][1] === '1')
      results['reset'].push(performance.now() - t); await note(page, 'reset', results['reset'].at(-1))

      step = 'find'
      t = performance.now()
      const wanted = String(Math.floor(rows * 0.9) + r)
      await page.locator('[data-test="table-find"]').fill(wanted)
      await page.locator('[data-test="table-find-counter"]').getByText(/^1 \/ \d+/).waitFor({ timeout: 600_000 })
      await until(page, (q) => q.rows.some((row) => row.some((cell) => cell.includes(wanted))))
      results['find'].push(performance.now() - t); await note(page, 'find', results['find'].at(-1))
      await page.locator('[data-test="table-find"]').fill('')

      step = 'scroll to middle'
      t = performance.now()
      await box.evaluate((el) => el.scrollTo({ top: (el.scrollHeight - el.clientHeight) / 2 }))
      const middle = rows / 2
      await until(page, (q) => Math.abs(q.first - middle) < rows / 100 && q.rows.length > 5 && Number(q.rows[0][1]) === q.first)
      results['scroll to middle'].push(performance.now() - t); await note(page, 'scroll to middle', results['scroll to middle'].at(-1))
      await box.evaluate((el) => el.scrollTo({ top: 0 }))
    }
    await context.close()
  } finally {
    await browser.close()
    await app.stop()
  }
  console.log(`\n${'step'.padEnd(20)} ${'median ms'.padStart(10)}  all (ms)`)
  for (const [k, v] of Object.entries(results)) {
    if (!v.length) continue
    const m = [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)]
    console.log(`${k.padEnd(20)} ${m.toFixed(0).padStart(10)}  ${v.map((x) => x.toFixed(0)).join(', ')}`)
  }
}

main().catch((e) => {
  console.log(`benchmark stopped: ${e.message}`)
})
