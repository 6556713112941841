// The HTML preview of a generated report in the desktop window (WebKitGTK
// under a virtual X display): the sandboxed frame shows the report's text,
// photographed through the automation bridge and read pixel by pixel.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { inflateSync } from 'node:zlib'
import { hasXvfb, windowOnDisplay } from './display.mjs'

const skip = hasXvfb() ? false : 'Xvfb is not installed'
const shots = process.env.SABLEMOOR_SHOTS_DIR || mkdtempSync(join(tmpdir(), 'sablemoor-window-preview-shots-'))
const logDir = mkdtempSync(join(tmpdir(), 'sablemoor-window-preview-'))
const win = windowOnDisplay()
let app

before(async () => {
  if (skip) return
  mkdirSync(shots, { recursive: true })
  app = await win.start()
})

after(async () => {
  await win.stop()
  rmSync(logDir, { recursive: true, force: true })
})

// RGB(A) pixels of an 8-bit, non-interlaced PNG.
function decodePng(png) {
  const width = png.readUInt32BE(16)
  const height = png.readUInt32BE(20)
  const colourType = png[25]
  const channels = { 2: 3, 6: 4 }[colourType]
  assert.ok(channels && png[24] === 8 && png[28] === 0, `unexpected PNG form ${png[24]}/${colourType}/${png[28]}`)
  const idat = []
  for (let at = 8; at < png.length;) {
    const len = png.readUInt32BE(at)
    const type = png.toString('latin1', at + 4, at + 8)
    if (type === 'IDAT') idat.push(png.subarray(at + 8, at + 8 + len))
    at += 12 + len
  }
  const raw = inflateSync(Buffer.concat(idat))
  const stride = width * channels
  const out = Buffer.alloc(stride * height)
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)]
    for (let x = 0; x < stride; x++) {
      const v = raw[y * (stride + 1) + 1 + x]
      const a = x >= channels ? out[y * stride + x - channels] : 0
      const b = y > 0 ? out[(y - 1) * stride + x] : 0
      const c = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0
      let p = 0
      if (filter === 1) p = a
      else if (filter === 2) p = b
      else if (filter === 3) p = (a + b) >> 1
      else if (filter === 4) {
        const e = a + b - c
        const [da, db, dc] = [Math.abs(e - a), Math.abs(e - b), Math.abs(e - c)]
        p = da <= db && da <= dc ? a : db <= dc ? b : c
      }
      out[y * stride + x] = (v + p) & 0xff
    }
  }
  return { width, height, channels, pixel: (x, y) => [...out.subarray((y * width + x) * channels, (y * width + x) * channels + 3)] }
}

const page = async (script) => {
  const r = await app.tool('eval_script', { script })
  assert.equal(r.isError, false, JSON.stringify(r.value))
  return r.value
}
const waitFor = (expr) => `for (const end = Date.now() + 30000; Date.now() < end && !(${expr});) await new Promise((r) => setTimeout(r, 50))
  if (!(${expr})) throw new Error('timed out waiting for ' + ${JSON.stringify(expr)})`

test('the HTML preview of a generated report shows its text in the window', { skip, timeout: 180000 }, async () => {
  const log = join(logDir, 'preview.log')
  writeFileSync(log, 'one\ntwo\n')
  await page("window.__tarnvaleTest__.controls.invoke('home.newSession'); 1")
  await page(`(async () => {
    ${waitFor(`document.querySelector('[data-test="new-session-path"]')`)}
    const input = document.querySelector('[data-test="new-session-path"]')
    input.value = ${JSON.stringify(log)}
    input.dispatchEvent(new Event('input'))
    document.querySelector('[data-test="create-session"]').click()
    ${waitFor(`document.querySelector('[data-test="analysis-screen"]')`)}
    return 1
  })()`)
  // A report in HTML with a large dark heading; a run generates it and
  // shows the report in the tree.
  const ids = await page(`(async () => {
    const t = window.__tarnvaleTest__
    const reportId = await t.invoke('ra_add_report', { sessionId: 'ra_1', name: 'Preview' })
    await t.invoke('ra_set_report_output_format', { sessionId: 'ra_1', reportNodeId: reportId, outputFormat: 'html' })
    const tree = await t.invoke('ra_get_tree', { sessionId: 'ra_1' })
    const kids = tree.find((n) => n.id === reportId).children.map((id) => tree.find((n) => n.id === id))
    const templateId = kids.find((n) => n.nodeKind === 'reportTemplate').id
    await t.invoke('ra_set_template_doc', { sessionId: 'ra_1', nodeId: templateId,
      doc: '<h1 style="font-size:48px;color:#000">PREVIEW SHOWN</h1><p>Shown in the desktop window.</p>' })
    t.controls.invoke('analysis.runRoot')
    return { reportId, generatedId: kids.find((n) => n.nodeKind === 'reportGenerated').id }
  })()`)
  await page(`(async () => {
    ${waitFor(`document.querySelector('[data-node-id="${ids.reportId}"]')`)}
    const toggle = document.querySelector('[data-node-id="${ids.reportId}"]').closest('.p-tree-node-content')?.querySelector('.p-tree-node-toggle-button')
    if (!document.querySelector('[data-node-id="${ids.generatedId}"]')) toggle.click()
    ${waitFor(`document.querySelector('[data-node-id="${ids.generatedId}"] .label')`)}
    document.querySelector('[data-node-id="${ids.generatedId}"] .label').click()
    ${waitFor(`document.querySelector('[data-test="generated-html"]')?.getAttribute('srcdoc')?.includes('PREVIEW SHOWN')`)}
    return 1
  })()`)
  const frame = await page(`(() => { const f = document.querySelector('[data-test="generated-html"]'); const r = f.getBoundingClientRect();
    return { sandbox: f.getAttribute('sandbox'), x: r.x, y: r.y, w: r.width, h: r.height, viewWidth: innerWidth } })()`)
  // Scripts stay out: the frame is sandboxed without allow-scripts.
  assert.equal(frame.sandbox, '')
  assert.ok(frame.w > 200 && frame.h > 100, JSON.stringify(frame))

  // Dark heading pixels inside the frame: a blank frame is all white.
  let dark = 0
  for (let attempt = 0; attempt < 40 && dark < 200; attempt++) {
    if (attempt) await new Promise((r) => setTimeout(r, 250))
    const shot = await app.tool('screenshot')
    assert.equal(shot.isError, false)
    const png = Buffer.from(shot.content.data, 'base64')
    writeFileSync(join(shots, 'window-report-preview.png'), png)
    const img = decodePng(png)
    const s = img.width / frame.viewWidth
    dark = 0
    for (let y = Math.ceil(frame.y * s); y < Math.min(img.height, Math.floor((frame.y + Math.min(frame.h, 160)) * s)); y++)
      for (let x = Math.ceil(frame.x * s); x < Math.min(img.width, Math.floor((frame.x + frame.w) * s)); x++) {
        const [r, g, b] = img.pixel(x, y)
        if (r + g + b < 150) dark++
      }
  }
  console.log(`[window-preview] screenshot in ${shots}`)
  assert.ok(dark >= 200, `the preview frame shows no report text (${dark} dark pixels)`)
})
