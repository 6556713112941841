// The table viewer on a node of many rows (10,000,000 by default), in
// Debian chromium over the bridge: the time from selecting the node to its
// first painted rows, a sort by a number column (both ways), a pattern
// filter on a column (opening its dialog, then applying it) and its reset,
// a find, a scroll to the middle of the table, and a histogram chart node
// over a number column of the same node (click to drawn bars). Each step
// is split into the bridge commands' own time (request to answer head, as
// the network stack saw it), the answers' transfer, their JSON parsing and
// the page's own work (the rest), with the commands it sent. A benchmark:
// it prints a table of times and never fails.
//   node bench/table_viewer_bench.mjs [rows] [rounds]
// BENCH_SPILL=0 keeps the node's rows in memory (the spill threshold above
// the rows), else rows beyond the first 10,000 go to disk. BUILD_DIR names
// the build (default build/); BENCH_DATA the folder of the generated log
// (default $TMPDIR/sablemoor-bench). BENCH_STEP_LIMIT_MS bounds a step
// (default 600 s); BENCH_PROFILE names a step to profile in the page.
import { createWriteStream, existsSync, mkdirSync, mkdtempSync, rmSync, statSync } from 'node:fs'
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

// Every bridge call of the page, timed in the page: sent, answer head,
// body read and JSON parsed (the answer is read here once and handed on
// as a fresh response, so the page's own parse is the one timed). The
// split of a step takes the network stack's times (resource timing) and
// these parse times.
function probeCalls() {
  const calls = []
  window.__benchCalls = calls
  performance.setResourceTimingBufferSize(100_000)
  // Bridge calls not answered yet (also those from before a step).
  window.__benchOpen = 0
  // When the user's action reached the page (the step's start).
  window.__benchAct = 0
  const acted = () => (window.__benchAct ||= performance.now())
  for (const type of ['mousedown', 'input']) window.addEventListener(type, acted, true)
  // When the table viewer last painted.
  window.__benchPaint = 0
  new MutationObserver(() => (window.__benchPaint = performance.now())).observe(document, { attributes: true, attributeFilter: ['data-painted'], subtree: true })
  const fetch0 = window.fetch.bind(window)
  const json0 = Response.prototype.json
  window.fetch = async (input, init) => {
    const m = /\/ipc\/([^?]+)$/.exec(String(input?.url ?? input))
    if (!m || m[1] === 'events') return fetch0(input, init)
    const c = { name: decodeURIComponent(m[1]), sent: performance.now(), head: 0, body: 0, parse: 0, bytes: 0 }
    calls.push(c)
    window.__benchOpen++
    let res
    let text
    try {
      res = await fetch0(input, init)
      c.head = performance.now()
      text = await res.text()
    } finally {
      window.__benchOpen--
    }
    c.body = performance.now()
    c.bytes = text.length
    const copy = new Response(text, { status: res.status, statusText: res.statusText, headers: res.headers })
    Object.defineProperty(copy, '__benchCall', { value: c })
    return copy
  }
  Response.prototype.json = async function () {
    const t = performance.now()
    const v = await json0.call(this)
    if (this.__benchCall) this.__benchCall.parse = performance.now() - t
    return v
  }
}

// Length of the union of intervals [a, b).
function covered(spans) {
  let total = 0
  let end = -Infinity
  for (const [a, b] of [...spans].sort((x, y) => x[0] - y[0])) {
    if (b <= end) continue
    total += b - Math.max(a, end)
    end = b
  }
  return total
}

// The last paint of the table viewer (null while there is none). Read
// without the locators' waiting, whose backing-off polls would add up to
// half a second to a step.
// `settled` is true once a paint came after the step's first page of rows
// arrived (so rows still shown from before a click do not count).
async function painted(page) {
  return page.evaluate(() => {
    const p = JSON.parse(document.querySelector('[data-test="table-canvas"]')?.dataset.painted ?? 'null')
    if (!p) return null
    const calls = window.__benchCalls
    const rowsAt = Math.min(...calls.filter((c) => c.name === 'ra_get_results' && c.body).map((c) => c.body))
    p.settled = window.__benchPaint >= rowsAt
    return p
  })
}
// Waits, polling every frame in the page, until `fn(arg)` holds there.
const holds = (page, fn, arg) => page.waitForFunction(fn, arg, { polling: 'raf', timeout: 600_000 })
// Milliseconds until `pred` holds for the painted state (polled every 5 ms).
// `given_up(page)`, when given, answers a reason to stop waiting: the step
// is then reported as not done.
let step = ''
class NotDone extends Error {}
async function until(page, pred, limitMs = Number(process.env.BENCH_STEP_LIMIT_MS ?? 600_000), givenUp = null) {
  const t0 = performance.now()
  for (;;) {
    const p = await painted(page).catch(() => null)
    if (p?.settled && pred(p)) return performance.now() - t0
    const why = givenUp && (await givenUp(page))
    if (why) throw new NotDone(why)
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
const col = (p, i) => p.rows.map((r) => Number(r[i]))
const sortedBy = (p, i, desc) => p.rows.length > 5 && col(p, i).every((v, k, a) => k === 0 || (desc ? a[k - 1] >= v : a[k - 1] <= v))

const STEPS = ['first paint', 'sort ascending', 'sort descending', 'filter dialog', 'pattern filter', 'reset', 'find', 'scroll to middle', 'histogram']
const results = Object.fromEntries(STEPS.map((k) => [k, []]))

// A filter that left the row count as it was once every call has been
// answered, for a second: the back end did not apply it.
let quietSince = 0
async function unfiltered(page) {
  const q = await page.evaluate(() => ({ open: window.__benchOpen, asked: window.__benchCalls.length, count: document.querySelector('[data-test="table-count"]')?.textContent.trim() }))
  if (!(q.open === 0 && q.asked > 0 && q.count === `${rows} rows`)) return (quietSince = 0), null
  quietSince ||= performance.now()
  return performance.now() - quietSince > 1000 ? `the count stayed ${q.count}: the back end did not apply the filter` : null
}

// BENCH_PROFILE names a step whose first round is profiled in the page:
// the functions that took the most time of their own are printed.
const profiled = new Set()
let cdp = null
let tracing = null
async function startProfile(page) {
  if (process.env.BENCH_TRACE_FILE) {
    tracing = page.context().browser()
    await tracing.startTracing(page, { path: process.env.BENCH_TRACE_FILE, categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'] })
  }
  cdp = await page.context().newCDPSession(page)
  await cdp.send('Profiler.enable')
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 })
  await cdp.send('Profiler.start')
}
async function stopProfile(page, what) {
  profiled.add(what)
  const { profile } = await cdp.send('Profiler.stop')
  if (tracing) {
    const events = JSON.parse((await tracing.stopTracing()).toString()).traceEvents
    const by = new Map()
    for (const e of events) if (e.ph === 'X' && e.dur) by.set(e.name, (by.get(e.name) ?? 0) + e.dur / 1000)
    console.log(`    trace of ${what} (ms, nested events count twice):`)
    for (const [k, v] of [...by].sort((a, b) => b[1] - a[1]).slice(0, 14)) console.log(`      ${v.toFixed(1).padStart(7)}  ${k}`)
    const dom = await page.evaluate(() => document.querySelectorAll('*').length)
    console.log(`    ${dom} elements in the page`)
  }
  const self = new Map()
  const byId = new Map(profile.nodes.map((n) => [n.id, n]))
  const dt = profile.timeDeltas
  profile.samples.forEach((id, i) => {
    const f = byId.get(id).callFrame
    const key = `${f.functionName || '(anonymous)'} ${f.url.replace(/.*\//, '')}:${f.lineNumber + 1}`
    self.set(key, (self.get(key) ?? 0) + (dt[i + 1] ?? 0) / 1000)
  })
  const top = [...self].sort((a, b) => b[1] - a[1]).slice(0, 20)
  console.log(`    profile of ${what} (self ms):`)
  for (const [k, v] of top) console.log(`      ${v.toFixed(1).padStart(7)}  ${k}`)
  await cdp.detach()
}

// Times one step from just before `act` to the end of `done`, with the
// bridge calls the page made meanwhile.
async function measure(page, what, act, done) {
  step = what
  quietSince = 0
  // What the previous step set off (the root's file view, a tree read) ends first.
  for (let quiet = 0; quiet < 4; ) {
    quiet = (await page.evaluate(() => window.__benchOpen)) === 0 ? quiet + 1 : 0
    await sleep(25)
  }
  if (process.env.BENCH_TRACE) {
    const before = await page.evaluate(() => window.__benchCalls.map((c) => `${c.name} ${(c.head - c.sent).toFixed(0)}`))
    console.log(`    before ${what}: ${before.join(', ')}`)
  }
  const pageT0 = await page.evaluate(() => {
    window.__benchCalls.length = 0
    performance.clearResourceTimings()
    window.__benchAct = 0
    return performance.now()
  })
  const profiling = process.env.BENCH_PROFILE === what && !profiled.has(what)
  if (profiling) await startProfile(page)
  const t = performance.now()
  await act()
  try {
    await done()
  } catch (e) {
    if (!(e instanceof NotDone)) throw e
    console.log(`  ${what}: not done (${e.message})`)
    if (profiling) await stopProfile(page, what)
    return
  }
  const elapsed = performance.now() - t
  if (profiling) await stopProfile(page, what)
  const { calls, heap, actAt, net } = await page.evaluate(() => ({
    calls: window.__benchCalls.slice(), heap: performance.memory?.usedJSHeapSize ?? 0, actAt: window.__benchAct,
    // The network stack's own times of each call: its time waiting for the
    // answer's head is the back end's, free of the page's busy main thread.
    net: performance.getEntriesByType('resource').filter((e) => /\/ipc\/(?!events)/.test(e.name))
      .map((e) => ({ name: decodeURIComponent(e.name.replace(/.*\/ipc\//, '')), start: e.startTime, ask: e.requestStart || e.startTime, head: e.responseStart, end: e.responseEnd })),
  }))
  // From the click's arrival in the page, not from the driver's call (which
  // first waits for the target to stand still).
  const from = actAt || pageT0
  const ms = elapsed - (from - pageT0)
  const to = from + ms
  const clip = (spans) => spans.map(([a, b]) => [Math.max(a, from), Math.min(b, to)]).filter(([a, b]) => b > a)
  const inStep = net.filter((e) => e.start >= pageT0 && e.start < to)
  const backEnd = covered(clip(inStep.map((e) => [e.ask, e.head])))
  const transfer = covered(clip(inStep.map((e) => [e.head, e.end])))
  const parse = calls.filter((c) => c.body && c.body < to).reduce((a, c) => a + c.parse, 0)
  const waited = covered(clip(inStep.map((e) => [e.start, e.end])))
  const part = { ms, backEnd, transfer, parse, page: Math.max(0, ms - waited - parse), calls: inStep.length, bytes: calls.reduce((a, c) => a + c.bytes, 0) }
  results[what].push(part)
  // Each call: name @ sent (ms after the step began) + its back end's time.
  const size = (name, at) => calls.find((c) => c.name === name && Math.abs(c.sent - at) < 2)?.bytes ?? 0
  const names = net.filter((e) => e.start >= pageT0).map((e) => {
    const kib = size(e.name, e.start) / 1024
    return `${e.name.replace(/^ra_/, '')} @${(e.start - from).toFixed(0)}+${(e.head - e.ask).toFixed(0)}${kib >= 4 ? ` (${kib.toFixed(0)} KiB)` : ''}`
  })
  const open = calls.length - net.filter((e) => e.start >= pageT0).length
  console.log(`  ${what}: ${ms.toFixed(0)} ms = back end ${backEnd.toFixed(0)} + transfer ${transfer.toFixed(0)} + parse ${parse.toFixed(0)} + page ${part.page.toFixed(0)}; heap ${(heap / 2 ** 20).toFixed(0)} MiB`)
  console.log(`      ${names.length} calls: ${names.join(', ')}${open > 0 ? ` and ${open} still open` : ''}`)
}

async function main() {
  if (!chromiumPath()) {
    console.log('chromium is not installed; nothing measured')
    return
  }
  let t = performance.now()
  await generate()
  console.log(`log: ${logPath} (${(statSync(logPath).size / 2 ** 20).toFixed(0)} MiB, ${rows} lines, ready in ${((performance.now() - t) / 1000).toFixed(1)} s)`)
  // In memory: the command line's spill threshold lies above the rows.
  // Spilled: rows beyond the first 10,000 of a node go to disk.
  const inMemory = process.env.BENCH_SPILL === '0'
  const spillDir = mkdtempSync(join(tmpdir(), 'sablemoor-bench-spill-'))
  const app = await startSablemoor({ args: inMemory ? ['--spill', '--spilldir', spillDir, '--spillthreshold', String(rows + 1)] : [] })
  if (!inMemory) {
    await app.call('prefs_save', { prefs: { data: { spillEnabled: true, spillDirectory: spillDir, spillThreshold: 10000 } } })
  }
  const browser = await launchChromium()
  let runMs = 0
  try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } })
    await context.addInitScript(probeCalls)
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
    runMs = performance.now() - t
    console.log(`  run (back end): ${runMs.toFixed(0)} ms`)
    const nodeId = await page.locator('[data-node-id]:not([data-node-id="root"])').first().getAttribute('data-node-id')
    const spilled = await page.locator('[title^="Results stored on disk"]').count()
    console.log(`node ${nodeId}: ${spilled ? 'results on disk' : 'results in memory'}`)

    // A histogram of Ms under the node, from the tree's menu.
    await page.locator(`[data-node-id="${nodeId}"]`).first().click({ button: 'right' })
    await page.getByRole('menuitem', { name: 'Add chart  (Table view required)' }).hover()
    await page.getByRole('menuitem', { name: 'Histogram' }).click()
    await page.locator('[data-test="chart-editor"]').waitFor()
    await page.locator('[data-test="chart-y-0"]').click()
    await page.getByRole('option', { name: 'Ms', exact: true }).click()
    await page.locator('[data-test="chart-apply"]').click()
    const BARS = '[data-test="graph-plot"] svg g.trace.bars g.point path'
    const drawn = () => holds(page, (q) => document.querySelector(q) != null, BARS)
    await drawn()
    const ids = await page.locator('[data-node-id]').evaluateAll((els) => els.map((e) => e.dataset.nodeId))
    const chartId = ids.find((id) => id !== 'root' && id !== nodeId)
    const canvas = page.locator('[data-test="table-canvas"] canvas')
    const box = page.locator('[data-test="table-canvas"]')

    for (let r = 0; r < rounds; r++) {
      console.log(`round ${r + 1}`)
      await page.locator('[data-node-id="root"] .label, [data-node-id="root"]').first().click()
      await page.locator('[data-test="table-canvas"]').waitFor({ state: 'detached' })
      await measure(page, 'first paint', () => page.locator(`[data-node-id="${nodeId}"]`).first().click(),
        () => until(page, (p) => p.first === 0 && p.rows.length > 5))
      let p = await painted(page)
      await measure(page, 'sort ascending', () => canvas.click({ position: { x: glyphX(p, 3, 'sort'), y: 15 } }),
        () => until(page, (q) => sortedBy(q, 3, false) && q.rows[0][3] === '0'))
      p = await painted(page)
      await measure(page, 'sort descending', () => canvas.click({ position: { x: glyphX(p, 3, 'sort'), y: 15 } }),
        () => until(page, (q) => sortedBy(q, 3, true) && q.rows[0][3] === '99999'))
      if (process.env.BENCH_SHOT_SORTED && r === 0) await page.screenshot({ path: process.env.BENCH_SHOT_SORTED })

      // Many distinct users: the filter dialog asks for a pattern. Timed
      // from the glyph to the open dialog, then from Apply.
      await measure(page, 'filter dialog', () => canvas.click({ position: { x: glyphX(p, 2, 'filter'), y: 15 } }),
        () => holds(page, () => document.querySelector('[data-test="table-filter-pattern"]') != null))
      await page.locator('[data-test="table-filter-pattern"]').fill('u12.*')
      await measure(page, 'pattern filter', () => page.locator('[data-test="table-filter-apply"]').click(),
        () => until(page, (q) => q.rows.length > 5 && q.rows.every((row) => row[2].startsWith('u12')), undefined, unfiltered))

      await measure(page, 'reset', () => page.locator('[data-test="table-reset"]').click(), async () => {
        await holds(page, (t) => document.querySelector('[data-test="table-count"]')?.textContent.trim() === t, `${rows} rows`)
        // A spilled node keeps the order of its last sort (its files hold it).
        await until(page, (q) => q.rows.length > 5 && (spilled || (q.rows[0][1] === '0' && q.rows[1][1] === '1')))
      })

      const wanted = String(Math.floor(rows * 0.9) + r)
      await measure(page, 'find', () => page.locator('[data-test="table-find"]').fill(wanted), async () => {
        await holds(page, () => /^1 \/ \d+/.test(document.querySelector('[data-test="table-find-counter"]')?.textContent.trim() ?? ''))
        await until(page, (q) => q.rows.some((row) => row.some((cell) => cell.includes(wanted))))
      })
      await page.locator('[data-test="table-find"]').fill('')

      const middle = rows / 2
      await measure(page, 'scroll to middle', () => box.evaluate((el) => el.scrollTo({ top: (el.scrollHeight - el.clientHeight) / 2 })),
        () => until(page, (q) => Math.abs(q.first - middle) < rows / 100 && q.rows.length > 5 && (spilled || Number(q.rows[0][1]) === q.first)))
      await box.evaluate((el) => el.scrollTo({ top: 0 }))

      await measure(page, 'histogram', () => page.locator(`[data-node-id="${chartId}"] .label`).click(), drawn)
    }
    await context.close()
  } finally {
    await browser.close()
    await app.stop()
    rmSync(spillDir, { recursive: true, force: true })
  }
  const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)]
  const f = (x) => x.toFixed(0).padStart(8)
  console.log(`\nrun (back end): ${runMs.toFixed(0)} ms`)
  console.log(`${'step (median ms)'.padEnd(18)} ${'total'.padStart(8)} ${'back end'.padStart(8)} ${'transfer'.padStart(8)} ${'parse'.padStart(8)} ${'page'.padStart(8)} ${'calls'.padStart(6)}  all totals`)
  for (const [k, v] of Object.entries(results)) {
    if (!v.length) continue
    const m = (key) => median(v.map((x) => x[key]))
    console.log(`${k.padEnd(18)} ${f(m('ms'))} ${f(m('backEnd'))} ${f(m('transfer'))} ${f(m('parse'))} ${f(m('page'))} ${String(m('calls')).padStart(6)}  ${v.map((x) => x.ms.toFixed(0)).join(', ')}`)
  }
}

main().catch((e) => {
  console.log(`benchmark stopped: ${e.message}`)
})
