// Chart nodes over the bridge: a search node with captures, one chart node
// under it per chart type, the exact chart data of each, and the errors.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { writeFileSync } from 'node:fs'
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

test('chart nodes under a search node answer their chart data exactly', async () => {
  const content = ['req a 1 5 red', 'req b 2 3 blue', 'noise', 'req a 3 9 red', 'req c 100 4 blue'].join('\n') + '\n'
  const { fileId } = await app.call('open_memory_buffer', { sourceLabel: 'Pasted text', content })
  const sessionId = await app.call('ra_create_session', { fileId })
  const search = await app.call('ra_add_node', {
    sessionId, parentId: 'root', pattern: 'req (\\w+) (\\d+) (\\d+) (\\w+)', replacement: '', searchType: 'pcre2',
  })
  assert.equal(search, 'node_1')
  const stats = await app.call('ra_run', { sessionId, nodeId: 'root' })
  assert.equal(stats.totalResults, 4)

  const ax = (captureRef, label) => (label === undefined ? { captureRef } : { captureRef, label })
  const charts = [
    ['line', { xAxis: ax('$2'), yAxes: [ax('$3')] },
      { type: 'lineSeries', series: [{ label: '$3', x: [1, 2, 3, 100], y: [5, 3, 9, 4] }], x_label: '$2' }],
    ['scatter', { xAxis: ax('2'), yAxes: [ax('3', 'dur')] },
      { type: 'lineSeries', series: [{ label: 'dur', x: [1, 2, 3, 100], y: [5, 3, 9, 4] }], x_label: '$2' }],
    ['bar', { xAxis: ax('1') },
      { type: 'categoricalBar', categories: ['a', 'b', 'c'], series: [{ label: 'Count', values: [2, 1, 1] }] }],
    ['stackedBar', { xAxis: ax('1'), yAxes: [ax('2')], colorAxis: ax('4') },
      { type: 'categoricalBar', categories: ['a', 'b', 'c'],
        series: [{ label: 'red', values: [4, 0, 0] }, { label: 'blue', values: [0, 2, 100] }] }],
    ['histogram', { yAxes: [ax('2')], binCount: 2 },
      { type: 'histogram', edges: [1, 50.5, 100], counts: [3, 1], p50: 2, p95: 3, p99: 3, total_count: 4 }],
    ['cdf', { xAxis: ax('3'), yAxes: [ax('3')] },
      { type: 'lineSeries', series: [{ label: '$3', x: [3, 4, 5, 9], y: [25, 50, 75, 100] }], x_label: 'Value' }],
    ['boxPlot', { yAxes: [ax('2')] },
      { type: 'boxPlot', boxes: [{ label: 'All', min: 1, q1: 1, median: 2, q3: 3, max: 3, outliers: [100] }] }],
    ['heatmap2D', { xAxis: ax('1'), yAxes: [ax('4')] },
      { type: 'heatmap2D', x_edges: [], x_labels: ['a', 'b', 'c'], y_edges: [], y_labels: ['blue', 'red'],
        z: [[0, 1, 1], [2, 0, 0]], x_label: '$1', y_label: '$4' }],
    ['timeline', { xAxis: ax('2'), endAxis: ax('3'), laneAxis: ax('4') },
      { type: 'timeline', lanes: [
        { label: 'red', events: [{ start: 1, end: 5, label: '' }, { start: 3, end: 9, label: '' }] },
        { label: 'blue', events: [{ start: 2, end: 3, label: '' }, { start: 100, end: 4, label: '' }] }],
      x_min: 1, x_max: 9 }],
  ]
  let next = 2
  for (const [chartType, config, data] of charts) {
    const nodeId = `node_${next++}`
    await table([
      ['ra_add_graph_node', { sessionId, parentId: search, chartType }, ok(nodeId)],
      ['ra_set_graph_config', { sessionId, nodeId, config: { chartType, ...config } }, ok(null)],
      ['ra_get_graph_data', { sessionId, nodeId }, ok(data)],
    ])
  }

  // The exact bytes of one answer: integral numbers keep a fraction.
  const res = await app.fetch('/ipc/ra_get_graph_data', {
    method: 'POST', headers: app.headers(), body: JSON.stringify({ sessionId, nodeId: 'node_6' }),
  })
  assert.equal(await res.text(),
    '{"type":"histogram","edges":[1.0,50.5,100.0],"counts":[3,1],"p50":2.0,"p95":3.0,"p99":3.0,"total_count":4}')
})

test('chart node commands refuse with their exact texts and use no id when they do', async () => {
  const { fileId } = await app.call('open_memory_buffer', { sourceLabel: 'Pasted text', content: 'x 1\n' })
  const sessionId = await app.call('ra_create_session', { fileId })
  const search = await app.call('ra_add_node', { sessionId, parentId: 'root', pattern: 'x (\\d)', replacement: '', searchType: 'pcre2' })
  await table([
    ['ra_add_graph_node', { sessionId, parentId: search, chartType: 'cdf' }, ok('node_2')],
    ['ra_add_graph_node', { sessionId, parentId: 'node_2', chartType: 'line' },
      err('Graph nodes can only be added under search nodes')],
    ['ra_add_graph_node', { sessionId, parentId: 'nope', chartType: 'line' }, err("Parent node 'nope' not found")],
    ['ra_add_graph_node', { sessionId: 'ra_99', parentId: search, chartType: 'line' }, err("Session 'ra_99' not found")],
    ['ra_add_graph_node', { sessionId, parentId: search, chartType: 'pie' }, err('invalid args `chartType` for command `ra_add_graph_node`: unknown variant `pie`, expected one of `line`, `scatter`, `bar`, `stackedBar`, `histogram`, `cdf`, `boxPlot`, `heatmap2D`, `timeline`')],
    ['ra_add_graph_node', { sessionId, parentId: search, chartType: 'heatmap2D', summary: '' }, ok('node_3')],
    ['ra_get_graph_data', { sessionId, nodeId: 'node_2' }, ok({ type: 'graphError', message: 'No X axis configured' })],
    ['ra_get_graph_data', { sessionId, nodeId: 'node_3' }, ok({ type: 'graphError', message: 'No X axis configured' })],
    ['ra_set_graph_config', { sessionId, nodeId: 'node_3', config: { chartType: 'timeline', xAxis: { captureRef: '1' } } },
      ok(null)],
    ['ra_get_graph_data', { sessionId, nodeId: 'node_3' }, ok({ type: 'graphError', message: 'No end-time axis configured' })],
    ['ra_set_graph_config', { sessionId, nodeId: search, config: { chartType: 'line' } }, err('Node is not a graph node')],
    ['ra_set_graph_config', { sessionId, nodeId: 'node_9', config: { chartType: 'line' } }, err("Node 'node_9' not found")],
    ['ra_set_graph_config', { sessionId, nodeId: 'node_3', config: { title: 'x' } }, err('invalid args `config` for command `ra_set_graph_config`: missing field `chartType`')],
    ['ra_get_graph_data', { sessionId, nodeId: search }, err('Node is not a graph node')],
    ['ra_get_graph_data', { sessionId, nodeId: 'node_9' }, err("Node 'node_9' not found")],
  ])
  const summaries = async () =>
    Object.fromEntries((await app.call('ra_get_tree', { sessionId })).map((n) => [n.id, [n.summary, n.nodeKind, n.children]]))
  let nodes = await summaries()
  assert.deepEqual(nodes.node_1[2], ['node_2', 'node_3'])
  assert.deepEqual(nodes.node_2.slice(0, 2), ['CDF', 'graph'])
  assert.equal(nodes.node_3[0], 'Timeline')
  await app.call('ra_set_graph_config', { sessionId, nodeId: 'node_3', config: { chartType: 'bar', title: 'Latency' } })
  assert.equal((await summaries()).node_3[0], 'Latency')
  await app.call('ra_set_graph_config', { sessionId, nodeId: 'node_3', config: { chartType: 'heatmap2D' } })
  assert.equal((await summaries()).node_3[0], 'Heatmap')
  assert.equal(await app.call('ra_add_graph_node', { sessionId, parentId: search, chartType: 'bar', summary: null }), 'node_4')
  nodes = await summaries()
  assert.equal(nodes.node_4[0], 'Bar Chart')
  assert.equal(nodes[search][0], '')

  // A configuration that names a field twice is refused whole, at any level;
  // the same key in another object, or in the body beside it, is not a repeat.
  const raw = async (body) => {
    const res = await app.fetch('/ipc/ra_set_graph_config', { method: 'POST', headers: app.headers(), body })
    return { status: res.status, body: await res.json() }
  }
  const head = `{"sessionId":"${sessionId}","nodeId":"node_4",`
  for (const [body, repeated] of [
    [`${head}"config":{"chartType":"line","title":"a","title":"b"}}`, 'title'],
    [`${head}"config":{"chartType":"line","yAxes":[{"captureRef":"1","captureRef":"2"}]}}`, 'captureRef'],
    [`${head}"config":{"chartType":"line","xAxis":{"captureRef":"1","label":"x","label":"y"}}}`, 'label'],
    [`${head}"config":{"chartType":"bar"},"config":{"chartType":"line"}}`, 'config'],
  ]) {
    const got = await raw(body)
    assert.equal(got.status, 400, body)
    assert.equal(got.body.error, `invalid args \`config\` for command \`ra_set_graph_config\`: duplicate field \`${repeated}\``, body)
  }
  assert.equal((await summaries()).node_4[0], 'Bar Chart', 'a refused configuration changes nothing')
  const fine = await raw(`${head}"config":{"chartType":"line","title":"t","xAxis":{"captureRef":"1","label":"t"},"yAxes":[{"captureRef":"1"},{"captureRef":"1"}]}}`)
  assert.equal(fine.status, 200)
  assert.equal((await summaries()).node_4[0], 't')
})

// The chart answer's own text over the bridge, byte for byte: numbers in
// their shortest form with a fraction on integral values, non-finite ones
// as null, labels from the log's bytes escaped, bytes that are not UTF-8
// replaced, and an event's missing colour label left out.
test('a chart answer travels as its exact compact text', async () => {
  const lines = [
    Buffer.from('v 1 NaN lane\xff\n', 'latin1'),
    Buffer.from('v -0 1e308 \u00e9 "q" \\\n'),
    Buffer.from('v 0.1 -inf tab\there\n'),
    Buffer.from('v 1e-7 5 \u0001\n'),
    Buffer.from('v 123456789012345678901 2.5 lane\xff\n', 'latin1'),
  ]
  const path = join(app.home, 'awkward-chart.log')
  writeFileSync(path, Buffer.concat(lines))
  const { fileId } = await app.call('open_file', { path })
  const sessionId = await app.call('ra_create_session', { fileId })
  const search = await app.call('ra_add_node', {
    sessionId, parentId: 'root', pattern: '^v (\\S+) (\\S+) (.*)$', replacement: '', searchType: 'pcre2',
  })
  await app.call('ra_run', { sessionId, nodeId: 'root' })
  const raw = async (chartType, config) => {
    const nodeId = await app.call('ra_add_graph_node', { sessionId, parentId: search, chartType })
    await app.call('ra_set_graph_config', { sessionId, nodeId, config: { chartType, ...config } })
    const res = await app.fetch('/ipc/ra_get_graph_data', {
      method: 'POST', headers: app.headers(), body: JSON.stringify({ sessionId, nodeId }),
    })
    assert.equal(res.status, 200)
    return Buffer.from(await res.arrayBuffer()).toString('latin1')
  }
  const utf8 = (text) => Buffer.from(text).toString('latin1')
  assert.equal(await raw('line', { xAxis: { captureRef: '$1' }, yAxes: [{ captureRef: '$2', label: 'y \u00e9' }] }),
    utf8('{"type":"lineSeries","series":[{"label":"y \u00e9","x":[1.0,-0.0,0.1,1e-07,1.2345678901234568e+20],' +
      '"y":[null,1e+308,null,5.0,2.5]}],"x_label":"$1"}'))
  assert.equal(await raw('timeline', { xAxis: { captureRef: '$1' }, endAxis: { captureRef: '$1' }, laneAxis: { captureRef: '$3' } }),
    utf8('{"type":"timeline","lanes":[' +
      '{"label":"lane\ufffd","events":[{"start":1.0,"end":1.0,"label":""},' +
      '{"start":1.2345678901234568e+20,"end":1.2345678901234568e+20,"label":""}]},' +
      '{"label":"\u00e9 \\"q\\" \\\\","events":[{"start":-0.0,"end":-0.0,"label":""}]},' +
      '{"label":"tab\\there","events":[{"start":0.1,"end":0.1,"label":""}]},' +
      '{"label":"\\u0001","events":[{"start":1e-07,"end":1e-07,"label":""}]}],' +
      '"x_min":-0.0,"x_max":1.2345678901234568e+20}'))
})
