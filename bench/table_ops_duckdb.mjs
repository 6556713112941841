// The same table operations in DuckDB, for comparison: loads the CSV the
// driver wrote, runs each query twice in this one process, and prints each
// of ours against it (the driver's JSON) as a ratio.
//   node table_ops_duckdb.mjs <csv> <ours.json>
// The DuckDB package is resolved from DUCKDB_NODE_MODULES (the bench
// installs it there, never into the project).
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [csv, oursPath] = process.argv.slice(2);
const require = createRequire(path.join(process.env.DUCKDB_NODE_MODULES, 'x.js'));
const { DuckDBInstance } = require('@duckdb/node-api');

const ours = JSON.parse(readFileSync(oursPath, 'utf8'));
const instance = await DuckDBInstance.create(':memory:');
const conn = await instance.connect();

const ms = async (fn) => {
  const t0 = process.hrtime.bigint();
  const answer = await fn();
  return [Number(process.hrtime.bigint() - t0) / 1e6, answer];
};
const one = async (sql) => (await conn.runAndReadAll(sql)).getRows();

const q = csv.replaceAll("'", "''");
const [loadMs] = await ms(() =>
  conn.run(`CREATE TABLE t AS SELECT * FROM read_csv('${q}', header = true, columns = {
    'Time': 'VARCHAR', 'Level': 'VARCHAR', 'Method': 'VARCHAR', 'Path': 'VARCHAR',
    'Status': 'BIGINT', 'Bytes': 'BIGINT', 'Rt': 'DOUBLE'})`),
);

// Whether some cell of the row, as text and case folded, holds `query` (the
// table's find).
const cellsHolding = (query) =>
  ['Time', 'Level', 'Method', 'Path', 'Status', 'Bytes', 'Rt']
    .map((c) => `contains(lower(CAST(${c} AS VARCHAR)), '${query}')`)
    .join(' OR ');

// Each query answers what ours answers: a full order of row numbers, the
// kept row numbers, the distinct texts, the CSV text, the chart figures.
const queries = {
  sort_bytes: `CREATE OR REPLACE TEMP TABLE o AS SELECT rowid AS r FROM t ORDER BY Bytes, rowid`,
  filter_status: `CREATE OR REPLACE TEMP TABLE f AS SELECT rowid AS r FROM t WHERE Status IN (500, 502, 503, 504)`,
  pattern_path: `CREATE OR REPLACE TEMP TABLE p AS SELECT rowid AS r FROM t WHERE regexp_matches(Path, '^/api/v1/')`,
  pattern_path_re: `CREATE OR REPLACE TEMP TABLE p AS SELECT rowid AS r FROM t WHERE regexp_full_match(Path, '/api/v1/users/[0-9]*42/me')`,
  pattern_method: `CREATE OR REPLACE TEMP TABLE p AS SELECT rowid AS r FROM t WHERE regexp_full_match(Method, 'P(OST|UT)')`,
  distinct_method: `SELECT DISTINCT Method FROM t ORDER BY Method`,
  find_users: `SELECT rowid FROM t WHERE ${cellsHolding('users')} ORDER BY rowid`,
  find_4242: `SELECT rowid FROM t WHERE ${cellsHolding('4242')} ORDER BY rowid`,
  // The find in the view sorted by Bytes: view positions of the hits.
  find_sorted_users: `SELECT p FROM (SELECT row_number() OVER (ORDER BY Bytes, rowid) - 1 AS p, * FROM t)
    WHERE ${cellsHolding('users')} ORDER BY p`,
  find_sorted_4242: `SELECT p FROM (SELECT row_number() OVER (ORDER BY Bytes, rowid) - 1 AS p, * FROM t)
    WHERE ${cellsHolding('4242')} ORDER BY p`,
  export_csv: `COPY t TO '${q}.out.csv' (HEADER true)`,
  export_csv_parts: `COPY t TO '${q}.out.csv' (HEADER true)`,
  histogram: `WITH s AS (SELECT min(Rt) lo, max(Rt) hi FROM t)
    SELECT (SELECT quantile_cont(Rt, [0.5, 0.95, 0.99]) FROM t) q,
           (SELECT list(c) FROM (SELECT least(49, floor((Rt - lo) / ((hi - lo) / 50)))::INT b, count(*) c
                                 FROM t, s GROUP BY b ORDER BY b)) bins`,
  box_plot: `WITH q AS (SELECT quantile_cont(Rt, 0.25) q1, quantile_cont(Rt, 0.5) med, quantile_cont(Rt, 0.75) q3 FROM t)
    SELECT q1, med, q3, (SELECT count(*) FROM t, q WHERE Rt < q1 - 1.5 * (q3 - q1) OR Rt > q3 + 1.5 * (q3 - q1)) outliers
    FROM q`,
};
const firstPage = `SELECT * FROM t ORDER BY Bytes, rowid LIMIT 100`;

const fmt = (v, w = 9) => v.toFixed(1).padStart(w);
const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) + '×' : '-').padStart(9);
console.log(`\n${ours.rows} rows; DuckDB load ${loadMs.toFixed(0)} ms`);
console.log(
  'operation        ours first  ours again  duck first  duck again  again/again  first/(load+first)  ours +MiB',
);
for (const o of ours.ops) {
  if (!o.first_ms && !o.repeat_ms) continue;  // left out by BENCH_OPS
  const sql = queries[o.op];
  const [first] = await ms(() => one(sql));
  const [again] = await ms(() => one(sql));
  console.log(
    `${o.op.padEnd(16)} ${fmt(o.first_ms, 10)}  ${fmt(o.repeat_ms, 10)}  ${fmt(first, 10)}  ${fmt(again, 10)}  ` +
      `${ratio(o.repeat_ms, again)}    ${ratio(o.first_ms, loadMs + first)}          ${fmt(o.added_mib, 6)}`,
  );
}
const [page] = await ms(() => one(firstPage));
console.log(`(DuckDB first page of the Bytes sort: ${page.toFixed(1)} ms)`);
