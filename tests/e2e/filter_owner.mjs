// One filter file, one open session: the steps that the browser host's and
// the window's tests both take, as scripts run in the page. A second
// session is refused a filter file that an open session holds, naming it;
// "Create new" asks before replacing a file the page itself wrote, and a
// declined question leaves the file as it was; "Save All Filters" with two
// rows on one file asks the second row for a file of its own.
//
// The host gives `run(script)` (runs a page script, answers its value),
// `loadWorkspace(path)` and `saveDialog(path)` (answers the save dialog
// that has opened, with the path, or cancels it for null).
import assert from 'node:assert/strict'
import { readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { pageScript } from './browser.mjs'

// Opens New Session from the home tab with the log and the filter file in
// the mode ("new" or "existing") and asks for it; answers what showed:
// "created", "asked" (the question before a replacement) or the dialog's
// error text.
const askNewSession = `
  await home()
  await click('[data-test="add-session"]')
  await fill('[data-test="new-session-path"]', arg.log)
  await click(arg.mode === 'new' ? 'label[for="f-new"]' : 'label[for="f-old"]')
  await fill('[data-test="new-session-filter"]', arg.filter)
  await click('[data-test="create-session"]')
  return await wait(() => document.querySelector('[data-test="replace-prompt-text"]') ? 'asked'
    : document.querySelector('[data-test="new-session-error"]')?.textContent
    || (screen() && !document.querySelector('[data-test="create-session"]') ? 'created' : null))`

const closeNewSession = `[...document.querySelectorAll('.p-dialog-footer button')].find((b) => b.textContent.trim() === 'Cancel').click(); await wait(() => !document.querySelector('[data-test="create-session"]')); return 1`

// Adds a child filter with `arg` as its pattern to the shown session.
const addFilter = `
  const shown = await wait(screen)
  shown.querySelector('[data-node-id="root"] [title="Add child filter"]').click()
  await fill(() => shown.querySelector('[data-test="pattern"]'), arg)
  ;(await wait(() => shown.querySelector('[data-test="apply"]'))).click()
  await wait(() => shown.querySelector('[data-test="run"]'))
  return 1`

const saveAll = `await home(); button('Save All Filters').click(); return 1`

const held = (path, log) => `${path} is already the filter file of the session of ${log}. A filter file belongs to one open session: choose another file.`
const ids = (path) => JSON.parse(readFileSync(path, 'utf8')).nodes.map((n) => n.id)

async function settledBytes(path, ms = 1500) {
  // Nothing more is written: the bytes stay the same for a while.
  let last = readFileSync(path, 'utf8')
  for (let i = 0; i < 3; i++) {
    await new Promise((r) => setTimeout(r, ms / 3))
    const now = readFileSync(path, 'utf8')
    if (now !== last) (last = now), (i = -1)
  }
  return last
}

export async function filterOwnerScenario({ dir, run, loadWorkspace, saveDialog, shot = async () => {} }) {
  const a = join(dir, 'a.log')
  const b = join(dir, 'b.log')
  const x = join(dir, 'x.tvfilter')
  const y = join(dir, 'y.tvfilter')
  const page = (body, arg) => run(pageScript(body, arg))

  // The first session makes x.tvfilter and saves a filter into it.
  assert.equal(await page(askNewSession, { log: a, mode: 'new', filter: x }), 'created')
  await page(addFilter, 'ERROR (\\w+)')
  await page(saveAll)
  await waitFor(() => ids(x).length === 2, 'the filter is saved')
  const xBytes = await settledBytes(x)

  // A second session may neither make it anew nor open it.
  for (const mode of ['new', 'existing']) {
    assert.equal(await page(askNewSession, { log: b, mode, filter: x }), held(x, 'a.log'), mode)
    assert.equal(readFileSync(x, 'utf8'), xBytes)
  }
  await shot('second-session-refused')
  await page(closeNewSession)

  // A file the page wrote for a session that is gone is still asked about;
  // declined, it keeps its bytes and the dialog stays open.
  assert.equal(await page(askNewSession, { log: b, mode: 'new', filter: y }), 'created')
  const yBytes = await settledBytes(y)
  await page(`await home()
    const rowOf = () => [...document.querySelectorAll('[data-test="workspace-table"] tbody tr')].find((r) => [...r.querySelectorAll('input')].some((i) => i.value.endsWith('y.tvfilter')))
    ;(await wait(rowOf)).querySelector('[title="Delete session"]').click()
    await wait(() => !rowOf()); return 1`)
  assert.equal(await page(askNewSession, { log: b, mode: 'new', filter: y }), 'asked')
  await new Promise((r) => setTimeout(r, 500))
  await shot('new-filter-asked')
  await page(`await click('[data-test="replace-prompt-cancel"]'); await wait(() => !document.querySelector('[data-test="replace-prompt-text"]')); return !!document.querySelector('[data-test="create-session"]')`)
    .then((open) => assert.equal(open, true, 'the New Session dialog stays open'))
  assert.equal(await settledBytes(y), yBytes)
  await page(closeNewSession)

  // A workspace whose two rows name one filter file: the second row's load
  // is refused, naming the session that holds it.
  const workspace = join(dir, 'shared.tvworkspace')
  writeFileSync(workspace, JSON.stringify({ version: 2, entries: [a, b].map((log) => ({ sourceType: 'file', sourceFilePath: log, sessionFilePath: x })) }))
  await loadWorkspace(workspace)
  const loaded = await page(`await wait(() => document.querySelectorAll('[data-test="workspace-table"] tbody tr').length === 2 && toasts().includes('Batch needs attention'), 20000); return toasts()`)
  assert.match(loaded, /is already used by session ra_\d+\. A filter file belongs to one open session/)
  // The first row gets a second filter.
  await page(`await home(); [...document.querySelectorAll('[data-test="workspace-table"] tbody tr')][0].querySelector('button').click(); await wait(screen); return 1`)
  await page(addFilter, 'INFO (\\w+)')

  // Save All Filters saves the first row to the file and asks the second
  // for one of its own: cancelled, it writes nothing; answered, it writes
  // there, and the first row's file keeps both filters.
  await page(saveAll)
  await saveDialog(null)
  await waitFor(() => ids(x).length === 3, 'the first row is saved')
  const both = await settledBytes(x)
  assert.deepEqual(ids(x), ['root', 'node_1', 'node_2'])
  await shot('save-all-shared')
  const z = join(dir, 'z.tvfilter')
  await page(saveAll)
  await saveDialog(z)
  await waitFor(() => { try { return ids(z).length > 0 } catch { return false } }, 'the second row is saved to its own file')
  assert.equal(await settledBytes(x), both, 'the first row\'s file is not written over')
  const cells = await page(`await home(); return [...document.querySelectorAll('[data-test="workspace-table"] tbody tr')].map((r) => [...r.querySelectorAll('input')].map((i) => i.value).filter((v) => v.endsWith('.tvfilter')).join())`)
  assert.deepEqual(cells, [x, z])
}

async function waitFor(ok, what, ms = 20000) {
  for (const end = Date.now() + ms; Date.now() < end;) {
    if (ok()) return
    await new Promise((r) => setTimeout(r, 100))
  }
  assert.fail(`not so in time: ${what}`)
}
