// The peer of bench_chart: the same charts in DuckDB over the rows
// bench_chart writes as CSV, each query timed in this process, first and
// repeated, after the load; with the file of bench_chart's "ours" lines,
// each chart's time as ours ÷ DuckDB's.
//   node bench/chart_duckdb.mjs FILE [OURS]   (with @duckdb/node-api installed beside)
// The queries answer what our charts answer: the histogram (50 bins,
// p50/p95/p99 by index of the sorted values) and the box plot (quartiles by
// index, whisker ends, outliers ascending) of the latency; the heat map of
// latency against bytes (50 × 50 equal bins) and of method against status
// (counts per pair); the bar of bytes (and of latency) summed per method
// and status in order of first appearance; the timeline of start and end
// per method lane in row order; the line of latency over start. Answers of
// a row each are made into a table in DuckDB, not read out into JavaScript.
import { readFileSync } from 'node:fs';
import { DuckDBInstance } from '@duckdb/node-api';

const [file, oursFile] = process.argv.slice(2);
const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;
const instance = await DuckDBInstance.create(':memory:');
const con = await instance.connect();
let t0 = process.hrtime.bigint();
await con.run(`CREATE TABLE t AS SELECT * FROM read_csv('${file.replaceAll("'", "''")}',
  columns={'rt': 'DOUBLE', 'bytes': 'BIGINT', 'method': 'VARCHAR', 'status': 'VARCHAR', 'start': 'BIGINT', 'end': 'BIGINT'},
  header=true)`);
const load = ms(t0);
console.log(`duckdb load: ${load.toFixed(0)} ms`);

// quantile_disc of fraction p picks index floor(p * (n - 1)) of the sorted values, as ours does.
const queries = {
  histogram: `
    WITH f AS (SELECT rt v FROM t WHERE isfinite(rt)),
         s AS (SELECT min(v) lo, max(v) hi, count(*) n, quantile_disc(v, [0.5, 0.95, 0.99]) q FROM f),
         b AS (SELECT least(floor((v - lo) / ((hi - lo) / 50)), 49)::BIGINT bin, count(*) c FROM f, s GROUP BY bin)
    SELECT (SELECT q FROM s) q, (SELECT n FROM s) n, list(c ORDER BY bin) counts FROM b`,
  box_plot: `
    WITH f AS (SELECT rt v FROM t WHERE isfinite(rt)),
         q AS (SELECT quantile_disc(v, [0.25, 0.5, 0.75]) q FROM f),
         w AS (SELECT q[1] - (q[3] - q[1]) * 1.5 lo, q[3] + (q[3] - q[1]) * 1.5 hi, q FROM q)
    SELECT (SELECT q FROM w) q,
           (SELECT min(v) FROM f, w WHERE v BETWEEN lo AND hi) wmin,
           (SELECT max(v) FROM f, w WHERE v BETWEEN lo AND hi) wmax,
           (SELECT list(v ORDER BY v) FROM f, w WHERE v < lo OR v > hi) outliers`,
  heatmap_numeric: `
    WITH s AS (SELECT min(rt) xlo, max(rt) xhi, min(bytes) ylo, max(bytes) yhi FROM t WHERE isfinite(rt))
    SELECT least(floor((rt - xlo) / ((xhi - xlo) / 50)), 49)::INT bx,
           least(floor((bytes - ylo) / ((yhi - ylo) / 50)), 49)::INT bin_y, count(*) c
    FROM t, s WHERE isfinite(rt) GROUP BY ALL`,
  heatmap_text: `SELECT method, status, count(*) c FROM t GROUP BY ALL`,
  bar_sum: `SELECT method, status, sum(bytes) v, min(rowid) first FROM t GROUP BY ALL ORDER BY first`,
  bar_sum_decimal: `SELECT method, status, sum(rt) v, min(rowid) first FROM t GROUP BY ALL ORDER BY first`,
  timeline: `
    CREATE OR REPLACE TEMP TABLE timeline AS
    SELECT method, min(rowid) first, list(start ORDER BY rowid) starts, list("end" ORDER BY rowid) ends,
           min(start) lo, max("end") hi
    FROM t GROUP BY method ORDER BY first`,
  line: `CREATE OR REPLACE TEMP TABLE line AS SELECT start x, coalesce(rt, 0) y FROM t WHERE start IS NOT NULL`,
};

const ours = {};
if (oursFile) {
  for (const line of readFileSync(oursFile, 'utf8').split('\n')) {
    const [tag, name, first, repeat] = line.split(' ');
    if (tag === 'ours') ours[name] = { first: Number(first), repeat: Number(repeat) };
  }
}

for (const [name, sql] of Object.entries(queries)) {
  const took = {};
  for (const run of ['first', 'repeat']) {
    t0 = process.hrtime.bigint();
    const reader = await con.runAndReadAll(sql);
    took[run] = ms(t0);
    reader.getRows();
  }
  let line = `duckdb ${name}: first ${took.first.toFixed(1)} ms, repeat ${took.repeat.toFixed(1)} ms`;
  const o = ours[name];
  if (o) {
    line += `; ours ${o.first.toFixed(1)} / ${o.repeat.toFixed(1)} ms; ours ÷ duckdb: first ${(o.first / took.first).toFixed(2)}×` +
      ` (against load + query ${(o.first / (load + took.first)).toFixed(2)}×), repeat ${(o.repeat / took.repeat).toFixed(2)}×`;
  }
  console.log(line);
}
