// One filter file, one open session, in the WebKitGTK window under a
// virtual X display, whose save dialogs are GTK's own: see filter_owner.mjs
// for the steps.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { buildDir, settled } from './harness.mjs'
import { startAutomated } from './automation.mjs'
import { hasXvfb, startVirtualDisplay } from './display.mjs'
import { filterOwnerScenario } from './filter_owner.mjs'

const skip = !hasXvfb() ? 'Xvfb is not installed' : false
// The keyboard types lower-case letters, digits and "/.-_" only: the
// folder is named with those.
const dir = join(tmpdir(), `sablemoor-window-owner-${process.pid}`)
const shots = join(buildDir, 'e2e-artifacts')
const script = join(import.meta.dirname ?? new URL('.', import.meta.url).pathname, 'x11_window.py')
let xvfb

before(async () => {
  if (skip) return
  rmSync(dir, { recursive: true, force: true })
  mkdirSync(join(dir, 'prefs'), { recursive: true })
  mkdirSync(shots, { recursive: true })
  for (const name of ['a', 'b']) writeFileSync(join(dir, `${name}.log`), `INFO ${name}\nERROR ${name}-disk\n`)
  xvfb = await startVirtualDisplay()
})
after(() => {
  xvfb?.stop()
  rmSync(dir, { recursive: true, force: true })
})

const onDisplay = () => ({ ...process.env, DISPLAY: xvfb.display })
// The id of the top-level window whose title starts with `prefix`.
function windowId(prefix) {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { env: onDisplay(), encoding: 'utf8' })
  const quoted = JSON.stringify(prefix).slice(0, -1).replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
  const m = new RegExp(`^\\s*(0x[0-9a-f]+) ${quoted}[^\\n]*: \\(`, 'm').exec(tree)
  return m ? m[1] : null
}

// Answers the GTK dialog whose title starts with `title`: types the path,
// or closes the dialog for null.
async function answerDialog(title, path) {
  const id = await settled(() => windowId(title), Boolean)
  assert.ok(id, `the GTK dialog "${title}" opened`)
  execFileSync('python3', [script, id, ...(path === null ? ['close'] : ['type', path])], { env: onDisplay() })
  assert.ok(await settled(() => !windowId(title) || null, Boolean), 'the dialog closed')
}

test('a filter file belongs to one open session in the window', { skip, timeout: 240000 }, async () => {
  const app = await startAutomated({ shell: 'window', env: { DISPLAY: xvfb.display, WAYLAND_DISPLAY: '', WOX_TV_PREFS_DIR: join(dir, 'prefs') } })
  try {
    await app.waitForPage()
    const run = async (body) => {
      const r = await app.tool('eval_script', { script: body })
      assert.equal(r.isError, false, JSON.stringify(r.value))
      return r.value
    }
    await filterOwnerScenario({
      dir,
      run,
      // Through the GTK open dialog, as a user picks it.
      async loadWorkspace(path) {
        await run(`document.querySelector('[data-test="workspace-path-open"]').click(); 1`)
        await answerDialog('Load Sablemoor Workspace (.tvworkspace)', path)
      },
      saveDialog: (path) => answerDialog('Save Sablemoor Filter (.tvfilter)', path),
      async shot(name) {
        const s = await app.tool('screenshot')
        assert.equal(s.isError, false)
        writeFileSync(join(shots, `window-filter-owner-${name}.png`), Buffer.from(s.content.data, 'base64'))
      },
    })
  } finally {
    await app.stop()
  }
})
