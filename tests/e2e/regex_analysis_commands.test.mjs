// The analysis-session commands over the bridge: a table of calls and the
// exact answers the page receives (200 with the JSON answer, 400 with the
// error text), files saved and loaded in the process's own home folder.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { writeFileSync, existsSync, truncateSync } from 'node:fs'
import { join } from 'node:path'
import { err, expectAnswers, ok, startSablemoor } from './harness.mjs'

let app
before(async () => {
  app = await startSablemoor()
})
after(async () => {
  await app?.stop()
})

const table = (steps) => expectAnswers(app, steps)

test('session, tree, variable and pattern commands answer exactly', async () => {
  const f = (name) => join(app.home, name)
  const w = (name) => join(app.home, 'tmp', name)  // the temporary folder is a trusted one
  const capText = 'x'.repeat(16777216)
  const events = app.events()
  await events.ready
  await table([
    ['ra_create_session', { fileId: 'file-a' }, ok('ra_1')],
    ['ra_create_session', { fileId: 'file-a' }, ok('ra_2')],
    ['ra_remove_session', { sessionId: 'ra_2' }, ok(null)],
    ['ra_create_session', { fileId: 'file-b' }, ok('ra_3')],
    ['ra_get_tree', {},
      err('invalid args `sessionId` for command `ra_get_tree`: command ra_get_tree missing required key sessionId')],
    ['ra_get_tree', { sessionId: 'ra_2' }, err("Session 'ra_2' not found")],
    ['ra_is_dirty', { sessionId: 'ra_1' }, ok(false)],
    ['ra_add_node', { sessionId: 'ra_1', parentId: 'root', pattern: 'l(\\d)', replacement: '', searchType: 'pcre2' },
      ok('node_1')],
    ['ra_is_dirty', { sessionId: 'ra_1' }, ok(true)],
    ['ra_add_node', { sessionId: 'ra_1', parentId: 'nope', pattern: '', replacement: '', searchType: 'pcre2' },
      err("Parent node 'nope' not found")],
    ['ra_add_node', { sessionId: 'ra_1', parentId: 'root', pattern: '', replacement: '', searchType: 'grep' },
      err('invalid args `searchType` for command `ra_add_node`: unknown variant `grep`, expected one of `pcre2`, `ripGrep`, `ripGrepPcre2`')],
    ['ra_delete_node', { sessionId: 'ra_1', nodeId: 'root' }, err('Cannot delete root node')],
    ['ra_move_node', { sessionId: 'ra_1', nodeId: 'node_1', direction: 1 }, ok(null)],

    // Filter files: the extension decides before anything is written or read.
    ['ra_save', { sessionId: 'ra_1', filePath: f('s.json') },
      err(`ra_save target must end in .tvfilter (got "${f('s.json')}")`)],
    ['ra_save', { sessionId: 'ra_1', filePath: f('.tvfilter') },
      err(`ra_save target must end in .tvfilter (got "${f('.tvfilter')}")`)],
    ['ra_is_dirty', { sessionId: 'ra_1' }, ok(true)],
    ['ra_save', { sessionId: 'ra_1', filePath: f('s.TVFILTER') }, ok(null)],
    ['ra_is_dirty', { sessionId: 'ra_1' }, ok(false)],
    ['ra_load', { sessionId: 'ra_3', filePath: f('s.json') },
      err(`ra_load source must end in .tvfilter (got "${f('s.json')}")`)],
    ['ra_load', { sessionId: 'ra_3', filePath: f('missing.tvfilter') },
      err('Read error: No such file or directory (os error 2)')],
    // A filter file belongs to one open session: ra_3 may load it once
    // ra_1 has moved on to another.
    ['ra_load', { sessionId: 'ra_3', filePath: f('s.TVFILTER') },
      err(`Filter file ${f('s.TVFILTER')} is already used by session ra_1. A filter file belongs to one open session: choose another file.`)],
    ['ra_save', { sessionId: 'ra_1', filePath: f('s2.tvfilter') }, ok(null)],
    ['ra_load', { sessionId: 'ra_3', filePath: f('s.TVFILTER') }, ok(null)],
    ['ra_is_dirty', { sessionId: 'ra_3' }, ok(false)],

    // Workspace files: 16 MiB inclusive.
    ['ra_save_batch_workspace', { filePath: w('w.tvworkspace'), json: capText }, ok(null)],
    ['ra_save_batch_workspace', { filePath: w('w.tvworkspace'), json: capText + 'x' },
      err('Workspace JSON too large: 16777217 bytes (cap 16777216 bytes / 16 MiB).')],
    ['ra_save_batch_workspace', { filePath: w('w.json'), json: capText + 'x' },
      err(`ra_save_batch_workspace target must end in .tvworkspace (got "${w('w.json')}")`)],
    ['ra_save_batch_workspace', { filePath: w('w.tvbatch'), json: '{"version":2}' }, ok(null)],
    ['ra_load_batch_workspace', { filePath: w('w.tvbatch') }, ok('{"version":2}')],
    // Workspaces are read only from the trusted folders or a file the user
    // chose: one saved from the interface reads back, another is refused.
    ['ra_save_batch_workspace', { filePath: f('w.tvbatch'), json: '{"version":3}' }, ok(null)],
    ['ra_load_batch_workspace', { filePath: f('w.tvbatch') }, ok('{"version":3}')],
    ['ra_load_batch_workspace', () => {
      writeFileSync(f('other.tvbatch'), '{"version":4}')
      return { filePath: f('other.tvbatch') }
    }, err(`Refusing to read outside the trusted directories: ${f('other.tvbatch')} is not in a folder this ` +
        'program trusts and was not chosen in a file dialog.')],
    ['ra_load_batch_workspace', { filePath: w('w.json') },
      err(`ra_load_batch_workspace source must end in .tvworkspace (got "${w('w.json')}")`)],
    ['ra_load_batch_workspace', () => {
      truncateSync(w('w.tvworkspace'), 16777217)
      return { filePath: w('w.tvworkspace') }
    }, err('Workspace file too large: 16777217 bytes (cap 16777216 bytes / 16 MiB).')],

    // User variables: every name is stored as a global "%g:{}%".
    ['ra_set_user_variable', { sessionId: 'ra_1', name: 'g:', value: '1' }, err('Variable name cannot be empty')],
    ['ra_set_user_variable', { sessionId: 'nope', name: '%g:%', value: '1' }, err('Variable name cannot be empty')],
    ['ra_set_user_variable', { sessionId: 'nope', name: 'x', value: '1' }, err("Session 'nope' not found")],
    ['ra_set_user_variable', { sessionId: 'ra_1', name: ' %l: Count % ', value: '5' }, ok(null)],
    ['ra_set_user_variable', { sessionId: 'ra_1', name: '%%x%%', value: 'p' }, ok(null)],
    ['ra_set_user_variable', { sessionId: 'ra_1', name: 'U:x:y', value: '' }, ok(null)],
    ['ra_delete_user_variable', { sessionId: 'nope', name: '  ' }, ok(null)],
    ['ra_delete_user_variable', { sessionId: 'ra_1', name: '%g:x:y%' }, ok(null)],
    ['ra_get_variables', { sessionId: 'ra_1' }, ok([
      { name: '%g:%x%%', value: 'p', varType: 'user', readOnly: false },
      { name: '%g:Count%', value: '5', varType: 'user', readOnly: false },
    ])],

    // Pattern tests: offsets are bytes of the text with CR LF turned into one space.
    ['ra_test_regex', { pattern: 'b (?<n>c+)', text: 'é\r\nb\r\ncc' }, ok({
      matched: true, fullMatchStart: 3, fullMatchEnd: 7,
      captures: [
        { group: 0, start: 3, end: 7, text: 'b cc', name: null },
        { group: 1, start: 5, end: 7, text: 'cc', name: 'n' },
      ],
      error: null,
    })],
    ['ra_test_regex', { pattern: '', text: 'a' },
      ok({ matched: false, fullMatchStart: 0, fullMatchEnd: 0, captures: [], error: null })],
    ['ra_test_replacement', { pattern: '(\\w)=(\\d)', replacement: '$2$1', text: 'k=4\r\n' }, ok({
      matched: true,
      captures: [
        { group: 0, start: 0, end: 3, text: 'k=4', name: null },
        { group: 1, start: 0, end: 1, text: 'k', name: null },
        { group: 2, start: 2, end: 3, text: '4', name: null },
      ],
      replacedText: '4k',
      error: null,
    })],
    ['ra_get_capture_names', { pattern: '(a)(?<b>b)' }, ok([null, null, 'b'])],
    ['ra_match_line_indices', { pattern: '\\d', lines: ['x1', 'y', '2'] }, ok([0, 2])],
  ])
  assert.ok(!existsSync(f('s.json')))
  const loaded = await events.next((e) => e.event === 'session://loaded')
  assert.deepEqual(loaded, { event: 'session://loaded', payload: 'ra_3' })
  events.close()
})

test('a run of ten lines with spilling on and no spill folder, then its pages', async () => {
  const content = Array.from({ length: 10 }, (_, i) => `l${i}`).join('\n') + '\n'
  const { fileId } = await app.call('open_memory_buffer', { sourceLabel: 'Pasted text', content })
  const sessionId = await app.call('ra_create_session', { fileId })
  const nodeId = await app.call('ra_add_node', { sessionId, parentId: 'root', pattern: 'l\\d', replacement: '', searchType: 'pcre2' })
  assert.deepEqual(await app.invoke('ra_get_run_status', { sessionId }), ok(null))
  const stats = await app.call('ra_run', { sessionId, nodeId: 'root', spillEnabled: true, spillDir: '' })
  assert.equal(stats.totalResults, 10)
  assert.equal(stats.cancelled, false)
  assert.deepEqual(stats.warnings, [
    'Disk storage is enabled but no spill directory has been set — results will stay in memory. Set a directory in Preferences → Spill directory.',
  ])
  assert.match(app.stderr, /^\[RA\]\[spill\] Disk storage is enabled but no spill directory has been set/m)
  const texts = async (offset, limit) =>
    (await app.call('ra_get_results', { sessionId, nodeId, offset, limit })).map((r) => r.displayText)
  await table([
    ['ra_get_run_status', { sessionId }, ok(null)],
    ['ra_get_result_count', { sessionId, nodeId }, ok(10)],
    ['ra_get_results', { sessionId, nodeId, offset: 10, limit: 5 }, ok([])],
    ['ra_get_results', { sessionId, nodeId, offset: 3, limit: 0 }, ok([])],
    ['ra_result_text_search', { sessionId, nodeId, query: 'L9' }, ok([9])],
    ['ra_result_text_search', { sessionId, nodeId, query: 'L9', caseInsensitive: false }, ok([])],
    ['ra_cancel_run', { sessionId: 'never-ran' }, ok(null)],
    ['ra_run', { sessionId: 'ra_99', nodeId: 'root' }, err("Session 'ra_99' not found")],
  ])
  assert.deepEqual(await texts(8, 5), ['l8', 'l9'])
  const row = (await app.call('ra_get_results', { sessionId, nodeId, offset: 0, limit: 1 }))[0]
  assert.equal(row.originalText, 'l0')
  assert.equal(row.lineNumber, 0)
  const again = await app.call('ra_run', { sessionId, nodeId: 'root' })
  assert.equal(again.warnings, undefined)
  assert.equal(again.totalResults, 10)
})
