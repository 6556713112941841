// The peer of bench_chart: the same histogram (50 bins, p50/p95/p99 by
// index of the sorted values) and box plot (quartiles by index, whisker
// ends, outliers ascending) in DuckDB over the values bench_chart writes as
// CSV, each query timed in this process, first and repeated, after the load.
//   node bench/chart_duckdb.mjs FILE   (with @duckdb/node-api installed beside)
import { DuckDBInstance } from '@duckdb/node-api';

const file = process.argv[2];
const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;
const instance = await DuckDBInstance.create(':memory:');
const con = await instance.connect();
let t0 = process.hrtime.bigint();
await con.run(`CREATE TABLE t AS SELECT v FROM read_csv('${file.replaceAll("'", "''")}', columns={'v': 'DOUBLE'}, header=true)`);
console.log(`duckdb load: ${ms(t0).toFixed(0)} ms`);

// quantile_disc of fraction p picks index floor(p * (n - 1)) of the sorted values, as ours does.
const histogram = `
  WITH f AS (SELECT v FROM t WHERE isfinite(v)),
       s AS (SELECT min(v) lo, max(v) hi, count(*) n, quantile_disc(v, [0.5, 0.95, 0.99]) q FROM f),
       b AS (SELECT least(floor((v - lo) / ((hi - lo) / 50)), 49)::BIGINT bin, count(*) c FROM f, s GROUP BY bin)
  SELECT (SELECT q FROM s) q, (SELECT n FROM s) n, list(c ORDER BY bin) counts FROM b`;
const boxPlot = `
  WITH f AS (SELECT v FROM t WHERE isfinite(v)),
       q AS (SELECT quantile_disc(v, [0.25, 0.5, 0.75]) q FROM f),
       w AS (SELECT q[1] - (q[3] - q[1]) * 1.5 lo, q[3] + (q[3] - q[1]) * 1.5 hi, q FROM q)
  SELECT (SELECT q FROM w) q,
         (SELECT min(v) FROM f, w WHERE v BETWEEN lo AND hi) wmin,
         (SELECT max(v) FROM f, w WHERE v BETWEEN lo AND hi) wmax,
         (SELECT list(v ORDER BY v) FROM f, w WHERE v < lo OR v > hi) outliers`;
for (const [name, sql] of [['histogram', histogram], ['box plot', boxPlot]]) {
  for (const run of ['first', 'repeated']) {
    t0 = process.hrtime.bigint();
    const reader = await con.runAndReadAll(sql);
    const took = ms(t0);
    const row = reader.getRowObjects()[0];
    const q = row.q.items.map(Number).map((x) => x.toFixed(3)).join(', ');
    const extra = row.outliers ? `, ${row.outliers.items.length} outliers` : `, total ${row.n}`;
    console.log(`duckdb ${name} (${run}): ${took.toFixed(0)} ms; quantiles ${q}${extra}`);
  }
}
