// Screens of the desktop window (WebKitGTK under a virtual X display) that
// must keep their layout there: the home toolbar on one line at 1400 px
// once Run All has reported and the workspace is unsaved, with the Unsaved
// badge beside the heading; a child filter's fixed search type apart from
// the result view; the table's own column help; the logo of each scheme in
// About. Each screen is photographed into the e2e artifacts (and
// SABLEMOOR_SHOTS_DIR when set).
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, writeFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { buildDir } from './harness.mjs'
import { hasXvfb, windowOnDisplay } from './display.mjs'
import { untilStill, pageScript } from './browser.mjs'

const skip = hasXvfb() ? false : 'Xvfb is not installed'
const shotDirs = [join(buildDir, 'e2e-artifacts', 'window-screens'), ...(process.env.SABLEMOOR_SHOTS_DIR ? [process.env.SABLEMOOR_SHOTS_DIR] : [])]
const logDir = mkdtempSync(join(tmpdir(), 'sablemoor-window-screens-'))
const logPath = join(logDir, 'screens.log')
writeFileSync(logPath, Array.from({ length: 30 }, (_, i) => `request r${i + 1} status ${200 + (i % 3)} took ${(i + 1) * 10}ms`).join('\n') + '\n')
const win = windowOnDisplay()
let app

before(async () => {
  if (skip) return
  for (const d of shotDirs) mkdirSync(d, { recursive: true })
  app = await win.start()
})

after(async () => {
  await win.stop()
  rmSync(logDir, { recursive: true, force: true })
})

// Runs an async body in the page with the page script's helpers, and
// `control`, `settle` and `grown` at hand.
async function inPage(body, arg = null) {
  const script = pageScript(`
    const control = (id, v) => window.__tarnvaleTest__.controls.invoke(id, v)
    const settle = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 400))))
    const grown = ${untilStill.toString()};
    ${body}`, arg)
  const r = await app.tool('eval_script', { script })
  assert.equal(r.isError, false, JSON.stringify(r.value))
  return r.value
}

async function photograph(name) {
  const shot = await app.tool('screenshot')
  assert.equal(shot.isError, false)
  const png = Buffer.from(shot.content.data, 'base64')
  for (const d of shotDirs) writeFileSync(join(d, `${name}.png`), png)
  console.log(`[window-screens] ${name}.png in ${shotDirs.join(', ')}`)
}

test('a child filter keeps its fixed type apart from the result view, and the table definition opens the table column help', { skip, timeout: 120000 }, async () => {
  await inPage(`
    control('home.newSession')
    const input = await wait('[data-test="new-session-path"]')
    input.value = arg
    input.dispatchEvent(new Event('input'))
    await click('[data-test="create-session"]')
    await wait('[data-test="analysis-screen"]')
    await click('[data-node-id="root"] [title="Add child filter"]')
    const pattern = await wait('[data-test="pattern"]')
    pattern.value = 'status (\\\\d+)'
    pattern.dispatchEvent(new Event('input'))
    await click('[data-test="apply"]')
    await wait('[data-test="run"]')
    const id = (await wait('[data-node-id]:not([data-node-id="root"])')).getAttribute('data-node-id')
    await click('[data-node-id="' + id + '"] [title="Add child filter"]')
    await wait('[data-test="fixed-search-type"]')
    return 1`, logPath)
  const gap = await inPage(`
    const a = document.querySelector('[data-test="fixed-search-type"]').getBoundingClientRect()
    const label = [...document.querySelectorAll('[data-test="result-view"] span')].find((s) => s.textContent === 'Show results as:').getBoundingClientRect()
    return { gap: label.left - a.right, sameLine: Math.abs((a.top + a.bottom) / 2 - (label.top + label.bottom) / 2) < 4 }`)
  assert.ok(gap.gap >= 12 && gap.sameLine, `"Regex" and "Show results as:" apart on one line: ${JSON.stringify(gap)}`)
  await inPage(`await click('label[for="rv-table"]'); await wait('[data-test="table-definition"]'); await settle(); return 1`)
  await photograph('child-editor')
  const help = await inPage(`
    await click('[data-test="table-definition"] [title="Table column definition help"]')
    const dialog = await wait(() => [...document.querySelectorAll('.p-dialog')].find((d) => d.querySelector('.p-dialog-title')?.textContent === 'Table Column Definition Help'))
    await grown(dialog)
    await settle()
    return { width: Math.round(dialog.getBoundingClientRect().width), sections: [...dialog.querySelectorAll('h4')].map((h) => h.textContent),
      searchHelp: [...document.querySelectorAll('.p-dialog-title')].some((t) => t.textContent.startsWith('Search, Replace')) }`)
  assert.deepEqual(help, { width: 660, searchHelp: false, sections: ['Headers & Capture refs', 'Capture ref types', 'Range bracket syntax — auto-expand columns',
    'Coalesce (multi-pattern nodes)', 'Sub-row mode', 'Column types — numeric sorting', 'Column widths, sorting & filtering'] })
  await photograph('table-column-help')
  await inPage(`[...document.querySelectorAll('.p-dialog-footer button')].find((b) => b.textContent.includes('Close')).click(); return 1`)
})

test('the home toolbar stays on one line at 1400 px after Run All, with the Unsaved badge by the heading', { skip, timeout: 120000 }, async () => {
  const line = await inPage(`
    control('app.selectHomeTab')
    const field = await wait('[data-test="workspace-path"]')
    field.value = arg
    field.dispatchEvent(new Event('input'))
    await wait('[data-test="workspace-unsaved"]')
    control('app.runAllWorkspaces')
    await wait(() => [...document.querySelectorAll('[data-test="run-all-dialog"]')].find((d) => d.textContent.includes('1/1')), 60000)
    await wait(() => document.querySelector('[data-test="run-all-dialog"] .p-dialog-close-button:not([disabled])'))
    await click('[data-test="run-all-dialog"] .p-dialog-close-button')
    await wait(() => !document.querySelector('[data-test="run-all-dialog"]') && document.querySelector('[data-test="run-all-status"]'))
    await settle()
    const bar = document.querySelector('[data-test="run-all"]').parentElement
    const badge = document.querySelector('[data-test="workspace-unsaved"]').getBoundingClientRect()
    const heading = [...document.querySelectorAll('h2')].find((h) => h.textContent === 'My Workspace').getBoundingClientRect()
    return {
      width: innerWidth,
      middles: [...bar.children].map((c) => { const r = c.getBoundingClientRect(); return Math.round((r.top + r.bottom) / 2) }),
      labels: [...bar.querySelectorAll('.p-button-label')].map((l) => [l.textContent, Math.round(l.getBoundingClientRect().height)]),
      badge: document.querySelector('[data-test="workspace-unsaved"]').textContent,
      beside: badge.left > heading.right && badge.top < heading.bottom && badge.bottom > heading.top,
    }`, join(logDir, 'screens.tvworkspace'))
  assert.equal(line.width, 1400)
  assert.equal(new Set(line.middles).size, 1, `one line: ${JSON.stringify(line)}`)
  const one = Math.min(...line.labels.map((l) => l[1]))
  for (const [label, h] of line.labels) assert.ok(h < one * 1.5, `"${label}" unbroken (${h} px)`)
  assert.equal(line.badge, '● Unsaved')
  assert.equal(line.beside, true)
  await photograph('home-toolbar')
})

test('About shows the logo of each colour scheme', { skip, timeout: 60000 }, async () => {
  for (const [dark, logo] of [[true, 'logo-dark'], [false, 'logo-light']]) {
    const shown = await inPage(`
      document.documentElement.classList.toggle('dark-mode', arg)
      control('app.about')
      await wait('[data-test="about"]')
      await settle()
      return [...document.querySelectorAll('[data-test="about"] .app-logo img')].filter((i) => i.getBoundingClientRect().width > 0 && i.naturalWidth > 0).map((i) => i.getAttribute('data-test'))`, dark)
    assert.deepEqual(shown, [logo])
    await photograph(`about-${dark ? 'dark' : 'light'}`)
  }
})

test('the help lists the new chapters in their places and shows the reference', { skip, timeout: 60000 }, async () => {
  const shown = await inPage(`
    control('app.help')
    await wait('.help-documentation-dialog')
    const toc = () => [...document.querySelectorAll('.help-toc-chapter')].map((e) => e.textContent.trim())
    await wait(() => toc().length > 5)
    ;[...document.querySelectorAll('.help-toc-chapter')].find((e) => e.textContent.trim() === '3. Reference').click()
    await wait(() => document.querySelector('.help-chapter-heading')?.textContent === '3. Reference')
    await settle()
    return { toc: toc().slice(0, 5), tables: document.querySelectorAll('.help-chapter-body table').length }`)
  assert.deepEqual(shown.toc, ['1. Quick Start', '2. Features', '3. Reference', '4. Regex Reference', '5. LLM / AI Prompts'])
  assert.ok(shown.tables >= 5, `the reference's tables are drawn (${shown.tables})`)
  await photograph('help-reference')
  await inPage(`control('help.close'); return 1`)
})
