// The table operations as the interface calls them over the bridge, beside
// DuckDB on the same rows in the same run: the program started on a
// generated log of N lines (10 million by default), a table node of seven
// columns run over it, and for each operation its first call and repeats
// (each repeat after the view was put back to no filter, so that no cached
// order answers it), against the same query in DuckDB, loaded from the same
// log in this process. Prints every time and the ratio of ours to DuckDB's
// for the best repeat of each, with the machine's load.
// Never part of the tests.
//   DUCKDB_NODE_MODULES=… BUILD_DIR=build node bench/table_ops_bridge_duckdb.mjs [lines] [repeats]
// (SABLEMOOR_BIN runs another build of the program; BENCH_OPS, a list of
// operation names, runs only those.)
import { readFileSync, rmSync } from 'node:fs'
import { createRequire } from 'node:module'
import { join } from 'node:path'
import { startSablemoor } from '../tests/e2e/harness.mjs'
import { columns, headers, runTableNode, writeTableLog } from './table_node_bridge.mjs'

const lines = Number(process.argv[2] ?? 10_000_000)
const repeats = Number(process.argv[3] ?? 3)
const require = createRequire(join(process.env.DUCKDB_NODE_MODULES, 'x.js'))
const { DuckDBInstance } = require('@duckdb/node-api')

const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')

const ms = async (fn) => {
  const t0 = performance.now()
  const answer = await fn()
  return [performance.now() - t0, answer]
}

const app = await startSablemoor()
const results = []
try {
  const log = join(app.home, 'table.log')
  await writeTableLog(log, lines)
  const { sessionId, nodeId } = await runTableNode(app, log)
  const rows = await app.call('ra_get_result_count', { sessionId, nodeId })
  console.log(`${lines} lines, ${rows} rows; load ${load()}`)

  const instance = await DuckDBInstance.create(':memory:')
  const conn = await instance.connect()
  const q = log.replaceAll("'", "''")
  const [duckLoad] = await ms(() =>
    conn.run(`CREATE TABLE t AS SELECT * FROM read_csv('${q}', header = false, delim = ' ', quote = '', escape = '',
      columns = {'Time': 'VARCHAR', 'Level': 'VARCHAR', 'Method': 'VARCHAR', 'Path': 'VARCHAR',
                 'Status': 'BIGINT', 'Bytes': 'BIGINT', 'Rt': 'VARCHAR'})`),
  )
  console.log(`DuckDB load ${duckLoad.toFixed(0)} ms`)
  const duck = async (sql) => (await conn.runAndReadAll(sql)).getRows()

  const setState = (viewState) => app.call('ra_update_table_view_state', { sessionId, nodeId, viewState })
  const none = { sortDescending: false, columnFilters: {}, columnPatternFilters: {} }
  // A view state set and its first page and count read, as the table does.
  const viewOp = (viewState) => async () => {
    await setState(viewState)
    const count = await app.call('ra_get_result_count', { sessionId, nodeId })
    await app.call('ra_get_results', { sessionId, nodeId, offset: 0, limit: 100 })
    return `${count} rows`
  }
  const find = (query) => async () => `${(await app.call('ra_table_view_text_search', { sessionId, nodeId, query })).length} hits`
  // The time to the answer's first bytes tells the rendering from the sending.
  const exportCsv = async () => {
    const t0 = performance.now()
    const res = await app.fetch('/ipc/ra_export_results', {
      method: 'POST', headers: app.headers(),
      body: JSON.stringify({ sessionId, nodeId, format: 'table_csv', columns, rowIndexes: [] }),
    })
    let bytes = 0
    let first = 0
    for await (const piece of res.body) {
      if (!bytes) first = performance.now() - t0
      bytes += piece.length
    }
    return `${(bytes / 1048576).toFixed(0)} MiB answer, first bytes after ${first.toFixed(0)} ms`
  }
  const cells = headers.map((h) => `contains(lower(CAST(${h} AS VARCHAR)), '{q}')`).join(' OR ')
  // The find in the view sorted by Bytes answers view positions: DuckDB's
  // rows numbered in that order.
  const sorted = { ...none, sortColumn: 'Bytes' }
  const sortedFind = (q) =>
    `SELECT p FROM (SELECT row_number() OVER (ORDER BY Bytes, rowid) - 1 AS p, * FROM t) WHERE ${cells.replaceAll('{q}', q)} ORDER BY p`
  // Each operation: its name, our call, DuckDB's query, and the view state
  // that the call starts from (none unless given).
  const ops = [
    ['filter_status', viewOp({ ...none, columnFilters: { Status: ['500', '502', '503', '504'] } }),
      `CREATE OR REPLACE TEMP TABLE f AS SELECT rowid AS r FROM t WHERE Status IN (500, 502, 503, 504)`],
    // Path holds a text per row or so: its filters match cell by cell.
    ['pattern_path', viewOp({ ...none, columnPatternFilters: { Path: { expression: '^/api/v1/' } } }),
      `CREATE OR REPLACE TEMP TABLE p AS SELECT rowid AS r FROM t WHERE regexp_matches(Path, '^/api/v1/')`],
    ['pattern_path_re', viewOp({ ...none, columnPatternFilters: { Path: { expression: '^/api/v1/users/[0-9]*42/me$' } } }),
      `CREATE OR REPLACE TEMP TABLE p AS SELECT rowid AS r FROM t WHERE regexp_full_match(Path, '/api/v1/users/[0-9]*42/me')`],
    // Method holds five texts: its filter matches each once.
    ['pattern_method', viewOp({ ...none, columnPatternFilters: { Method: { expression: '^P(OST|UT)$' } } }),
      `CREATE OR REPLACE TEMP TABLE p AS SELECT rowid AS r FROM t WHERE regexp_full_match(Method, 'P(OST|UT)')`],
    ['find_users', find('users'), `SELECT rowid FROM t WHERE ${cells.replaceAll('{q}', 'users')} ORDER BY rowid`],
    ['find_4242', find('4242'), `SELECT rowid FROM t WHERE ${cells.replaceAll('{q}', '4242')} ORDER BY rowid`],
    ['find_users_sorted', find('users'), sortedFind('users'), sorted],
    ['find_4242_sorted', find('4242'), sortedFind('4242'), sorted],
    ['export_csv', exportCsv, `COPY t TO '${q}.out.csv' (HEADER true)`],
  ]
  console.log('operation        ours first   ours best   duck first   duck best   best/best   load')
  const only = process.env.BENCH_OPS?.split(/[ ,]+/).filter(Boolean)
  for (const [name, op, sql, start] of ops.filter(([name]) => !only?.length || only.includes(name))) {
    const ours = []
    const theirs = []
    let check = ''
    for (let k = 0; k <= repeats; k++) {
      await setState(start ?? none)
      await app.call('ra_get_result_count', { sessionId, nodeId })
      const [t, answer] = await ms(op)
      ours.push(t)
      check = answer
      theirs.push((await ms(() => duck(sql)))[0])
    }
    const best = (v) => Math.min(...v.slice(1))
    const ratio = best(ours) / best(theirs)
    results.push({ name, ratio })
    console.log(
      `${name.padEnd(16)} ${ours[0].toFixed(1).padStart(10)}  ${best(ours).toFixed(1).padStart(10)}  ` +
        `${theirs[0].toFixed(1).padStart(11)}  ${best(theirs).toFixed(1).padStart(10)}  ${ratio.toFixed(2).padStart(9)}×  ${load()}  (${check})`,
    )
  }
  rmSync(`${log}.out.csv`, { force: true })
} finally {
  await app.stop()
}
