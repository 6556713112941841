// The table view commands over the bridge: sort and filter state, widths,
// distinct values, the table search and the range search with their exact
// answers, and the sort of a spilled node that rewrites its spill files.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { readdirSync, mkdirSync, rmSync, writeFileSync } from 'node:fs'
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

const columns = [
  { header: 'Name', captureRef: '$1' },
  { header: 'Num', captureRef: '$2', sortType: 'decimal' },
]

// A session over `lines` with one table node for `pattern`; run with spilling
// into `spillDir` when it is given (every result set spills).
async function tableNode(lines, pattern, { spillDir, cols = columns, path } = {}) {
  if (path) writeFileSync(path, lines.join('\n') + '\n')
  const { fileId } = path
    ? await app.call('open_file', { path })
    : await app.call('open_memory_buffer', { sourceLabel: 'Pasted text', content: lines.join('\n') + '\n' })
  const sessionId = await app.call('ra_create_session', { fileId })
  const nodeId = await app.call('ra_add_node', { sessionId, parentId: 'root', pattern, replacement: '', searchType: 'pcre2' })
  await app.call('ra_update_node', {
    sessionId, nodeId, pattern, replacement: '', searchType: 'pcre2', summary: 't',
    resultView: 'table', tableConfig: { tableName: 't', columns: cols, subRowMode: false },
  })
  const run = spillDir
    ? { spillEnabled: true, spillThreshold: 1, spillDir }
    : {}
  await app.call('ra_run', { sessionId, nodeId: 'root', ...run })
  return { sessionId, nodeId }
}

const names = async (sessionId, nodeId) =>
  (await app.call('ra_get_results', { sessionId, nodeId, offset: 0, limit: 100 })).map((r) => r.captures[1])

test('the five commands answer exactly on a node in memory', async () => {
  const lines = ['amy 10', 'bob 9', 'Cat 100', 'dan 9']
  const { sessionId, nodeId } = await tableNode(lines, '(\\w+) (\\d+)')
  const cmd = 'ra_get_table_column_distinct_values'
  await table([
    ['ra_update_table_view_state', { sessionId: 'ra_99', nodeId: 'nope', viewState: {} }, err("Session 'ra_99' not found")],
    ['ra_update_table_view_state', { sessionId, nodeId: 'nope', viewState: {} }, err("Node 'nope' not found")],
    ['ra_update_table_view_state', { sessionId, nodeId: 'root', viewState: {} }, err('Node is not in table result view')],
    ['ra_update_table_view_state', { sessionId, nodeId, viewState: { sortDescending: 'yes' } },
      err('invalid args `viewState` for command `ra_update_table_view_state`: invalid type: string "yes", expected a boolean')],
    ['ra_update_table_view_state', { sessionId, nodeId, viewState: { sortColumn: 'Num', sortDescending: true } }, ok(null)],
    ['ra_set_table_column_widths', { sessionId, nodeId, widths: [120.5, 80] }, ok(null)],
    ['ra_set_table_column_widths', { sessionId, nodeId: 'root', widths: [] }, err('Node has no table configuration')],
    ['ra_set_table_column_widths', { sessionId: 'ra_99', nodeId, widths: [] }, err("Session 'ra_99' not found")],
    [cmd, { sessionId, nodeId, columnHeader: 'Num' }, ok({ highCardinality: false, values: ['10', '100', '9'] })],
    [cmd, { sessionId, nodeId, columnHeader: 'num' }, err("Unknown column 'num'")],
    [cmd, { sessionId, nodeId: 'root', columnHeader: 'Num' }, err('Node is not in table result view')],
    [cmd, { sessionId, nodeId: 'nope', columnHeader: 'Num' }, err("Node 'nope' not found")],
    [cmd, { sessionId, nodeId },
      err(`invalid args \`columnHeader\` for command \`${cmd}\`: command ${cmd} missing required key columnHeader`)],
    // View order now: Cat 100, amy 10, bob 9, dan 9.
    ['ra_table_view_text_search', { sessionId, nodeId, query: 'cat' }, ok([0])],
    ['ra_table_view_text_search', { sessionId, nodeId, query: 'cat', caseInsensitive: null }, ok([0])],
    ['ra_table_view_text_search', { sessionId, nodeId, query: 'cat', caseInsensitive: false }, ok([])],
    ['ra_table_view_text_search', { sessionId, nodeId, query: '9', caseInsensitive: false }, ok([2, 3])],
    ['ra_table_view_text_search', { sessionId, nodeId: 'root', query: 'amy' }, ok([])],
    ['ra_table_view_text_search', { sessionId: 'ra_99', nodeId: 'nope', query: 'x' }, err("Session 'ra_99' not found")],
    ['ra_find_range_column_max_n', { sessionId, nodeId, prefix: 'ev', suffixes: ['_t'], maxStated: 5 }, ok(0)],
    ['ra_find_range_column_max_n', { sessionId, nodeId: 'nope', prefix: 'ev', suffixes: [], maxStated: 5 },
      err("Node 'nope' not found")],
  ])
  assert.deepEqual(await names(sessionId, nodeId), ['Cat', 'amy', 'bob', 'dan'])
  const tree = await app.call('ra_get_tree', { sessionId })
  const node = tree.find((n) => n.id === nodeId)
  assert.deepEqual(node.tableConfig.viewState.columnWidths, [120.5, 80])
  // A new state without widths keeps the stored ones; an empty one keeps only them.
  await table([['ra_update_table_view_state', { sessionId, nodeId, viewState: { columnFilters: { Name: ['bob'] } } }, ok(null)]])
  assert.deepEqual(await names(sessionId, nodeId), ['bob'])
  const after = (await app.call('ra_get_tree', { sessionId })).find((n) => n.id === nodeId)
  assert.deepEqual(after.tableConfig.viewState.columnWidths, [120.5, 80])
  assert.equal(after.tableConfig.viewState.sortColumn ?? null, null)
})

test('the range search climbs the numbered captures the rows hold', async () => {
  const lines = ['a b', 'a', 'a b c']
  const { sessionId, nodeId } = await tableNode(lines, '(?<ev1_t>a)(?: (?<ev2_t>b))?(?: (?<ev3_t>c))?')
  const max = (args) => ['ra_find_range_column_max_n', { sessionId, nodeId, prefix: 'ev', ...args }]
  await table([
    [...max({ suffixes: ['_t'], maxStated: 9 }), ok(3)],
    [...max({ suffixes: ['_t'], maxStated: 2 }), ok(2)],
    [...max({ suffixes: ['_x', '_t'], maxStated: 50000 }), ok(3)],
    [...max({ suffixes: [], maxStated: 9 }), ok(0)],
    [...max({ suffixes: ['_t'], maxStated: 0 }), ok(0)],
    [...max({ suffixes: ['_t'], maxStated: -1 }),
      err('invalid args `maxStated` for command `ra_find_range_column_max_n`: invalid value: integer `-1`, expected u64')],
  ])
})

test('sorting a spilled node rewrites its files in order under new names', async () => {
  const spillDir = join(app.home, 'spill')
  mkdirSync(spillDir, { recursive: true })
  const lines = ['amy 10', 'bob 9', 'Cat 100', 'dan 9', 'eve 1']
  const { sessionId, nodeId } = await tableNode(lines, '(\\w+) (\\d+)', { spillDir })
  const files = () => readdirSync(spillDir).filter((f) => f.endsWith('.jsonl') || f.endsWith('.jsonl.idx')).sort()
  const before = files()
  const ours = before
  assert.equal(ours.length, 2, before.join(' '))
  assert.deepEqual(await names(sessionId, nodeId), ['amy', 'bob', 'Cat', 'dan', 'eve'])

  await table([['ra_update_table_view_state', { sessionId, nodeId, viewState: { sortColumn: 'Num', sortDescending: true } }, ok(null)]])
  assert.deepEqual(await names(sessionId, nodeId), ['Cat', 'amy', 'bob', 'dan', 'eve'])
  const afterSort = files()
  for (const f of ours) assert.ok(!afterSort.includes(f), `old ${f} still there: ${afterSort.join(' ')}`)
  const fresh = afterSort.filter((f) => !before.includes(f))
  assert.equal(fresh.length, 2, afterSort.join(' '))

  // A header that names no column keeps the stored order and still rewrites.
  await table([['ra_update_table_view_state', { sessionId, nodeId, viewState: { sortColumn: 'Nope' } }, ok(null)]])
  assert.deepEqual(await names(sessionId, nodeId), ['Cat', 'amy', 'bob', 'dan', 'eve'])
  for (const f of fresh) assert.ok(!files().includes(f))
  // Clearing the sort touches no file.
  const kept = files()
  await table([
    ['ra_update_table_view_state', { sessionId, nodeId, viewState: {} }, ok(null)],
    ['ra_table_view_text_search', { sessionId, nodeId, query: 'BOB' }, ok([2])],
    ['ra_get_table_column_distinct_values', { sessionId, nodeId, columnHeader: 'Name' },
      ok({ highCardinality: false, values: ['Cat', 'amy', 'bob', 'dan', 'eve'] })],
  ])
  assert.deepEqual(files(), kept)
  assert.deepEqual(await names(sessionId, nodeId), ['Cat', 'amy', 'bob', 'dan', 'eve'])
})

test('export answers every format, and the store\'s error for a spilled node without its rows file', async () => {
  const spillDir = join(app.home, 'spill-export')
  mkdirSync(spillDir, { recursive: true })
  const lines = ['alpha 3', 'b 12', 'c,d 7']
  const cols = [{ header: 'Name', captureRef: '$1' }, ['Count', '$2']]
  const mem = await tableNode(lines, '([\\w,]+) (\\d+)')
  const disk = await tableNode(lines, '([\\w,]+) (\\d+)', { spillDir })
  const doc = (title, body) =>
    `<!doctype html><html><head><meta charset="utf-8"/><title>${title}</title></head><body>${body}</body></html>`
  const cell = '<td style="border:1px solid #ccc;padding:4px;">'
  const th = '<th style="text-align:left;border:1px solid #ccc;padding:4px;">'
  const x = (at, format, rowIndexes = [], columns = cols) =>
    ['ra_export_results', { sessionId: at.sessionId, nodeId: at.nodeId, format, columns, rowIndexes }]
  for (const at of [mem, disk]) {
    await table([
      [...x(at, 'table_csv'), ok({ plain: 'Name,Count\nalpha,3\nb,12\n"c,d",7', html: '' })],
      [...x(at, 'table_plain', [1, 0]), ok({ plain: 'Name  | Count\n──────┼──────\nb     | 12   \nalpha | 3    ', html: '' })],
      [...x(at, 'plain', [2, 0, 2, 9]), ok({ plain: 'c,d 7\nalpha 3\nc,d 7', html: '' })],
      [...x(at, 'html', [1]), ok({
        plain: 'b 12',
        html: doc('Results', '<pre style="font-family:monospace;white-space:pre-wrap;"><div><span>b 12</span></div></pre>'),
      })],
      [...x(at, 'table_html', [0]), ok({
        plain: 'alpha | 3',
        html: doc('Table', `<table border="1" cellspacing="0" cellpadding="0"><thead><tr>${th}Name</th>${th}Count</th></tr></thead>` +
          `<tbody><tr>${cell}alpha</td>${cell}3</td></tr></tbody></table>`),
      })],
      [...x(at, 'HTML'), err('Unknown export format: HTML')],
      [...x(at, 'csv'), err('Unknown export format: csv')],
    ])
  }
  await table([
    ['ra_export_results', { sessionId: 'ra_99', nodeId: 'nope', format: 'csv', columns: [], rowIndexes: [] }, err("Session 'ra_99' not found")],
    [...x({ ...mem, nodeId: 'nope' }, 'csv'), err("Node 'nope' not found")],
    [...x(mem, 'plain', [], [{ header: 'Name' }]),
      err('invalid args `columns` for command `ra_export_results`: missing field `captureRef`')],
    [...x(mem, 'plain', [], [['Name']]),
      err('invalid args `columns` for command `ra_export_results`: invalid length 1, expected struct ExportColumnSpec with 2 elements')],
    [...x(mem, 'plain', [], [7]),
      err('invalid args `columns` for command `ra_export_results`: invalid type: integer `7`, expected struct ExportColumnSpec')],
  ])
  const rowsFile = readdirSync(spillDir).find((f) => f.endsWith('.jsonl'))
  rmSync(join(spillDir, rowsFile))
  const gone = `Cannot open ${join(spillDir, rowsFile)}: No such file or directory (os error 2)`
  await table([
    [...x(disk, 'table_csv'), err(gone)],
    [...x(disk, 'html', [0]), err(gone)],
    ['ra_get_table_column_distinct_values', { ...disk, columnHeader: 'Name' }, err(gone)],
    ['ra_table_view_text_search', { ...disk, query: 'b' }, err(gone)],
    ['ra_find_range_column_max_n', { ...disk, prefix: 'ev', suffixes: ['_t'], maxStated: 3 }, err(gone)],
    ['ra_update_table_view_state', { ...disk, viewState: { sortColumn: 'Name' } }, err(gone)],
  ])
})

// Rows that point into a log file, their cells read out of order (the third
// column first) across many read-ahead blocks, in an answer long enough to
// be escaped on several threads: every cell as the row holds it.
test('a long CSV export of a log file\'s rows answers every cell of every row', async () => {
  const lines = Array.from({ length: 40_000 }, (_, i) => `${i} \u00e9${i % 7}"q ${'x\u65e5'.repeat(i % 90)}`)
  const cols = [{ header: 'C', captureRef: '$3' }, { header: 'A', captureRef: '$1' }, { header: 'B', captureRef: '$2' }]
  const at = await tableNode(lines, '^(\\S+) (\\S+) (\\S*)$', { cols, path: join(app.home, 'long-export.log') })
  const csv = (v) => (/[",\n\r]/.test(v) ? `"${v.replaceAll('"', '""')}"` : v)
  const rows = lines.map((l) => {
    const [a, b, c] = l.split(' ')
    return [c, a, b].map(csv).join(',')
  })
  const got = await app.call('ra_export_results', { ...at, format: 'table_csv', columns: cols, rowIndexes: [] })
  assert.equal(got.html, '')
  assert.ok(got.plain.length > 4_000_000)
  assert.equal(got.plain, ['C,A,B', ...rows].join('\n'))
})
