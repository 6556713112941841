// Chart data to Plotly traces and layouts, the first settings of a new chart,
// when settings are complete, and the chart pane's add / apply / load roads.
import { test, expect, describe } from 'vitest'
import { ref, isReactive } from 'vue'
import { buildPlotlyTraces, buildPlotlyLayout, PALETTE } from '../src/lib/plotlyCharts.js'
import { initialChartConfig, chartConfigComplete, panelChartTypes } from '../src/lib/chartConfig.js'
import { createChartPane } from '../src/services/chartPane.js'

const hist = { type: 'histogram', edges: [0, 10, 20, 40], counts: [3, 5, 1], p50: 8, p95: 30, p99: null }
const line = { type: 'lineSeries', x_label: 'ts', series: [{ label: 'a', x: [1, 2], y: [3, 4] }, { label: 'b', x: [1, 2], y: [5, 6] }] }
const box = { type: 'boxPlot', boxes: [
  { label: 'All', min: 1, q1: 2, median: 3, q3: 4, max: 5, outliers: [100, -7] },
  { label: 'Calm', min: 1, q1: 1, median: 2, q3: 2, max: 3, outliers: [] }] }

describe('buildPlotlyTraces', () => {
  test.each([
    ['a small histogram: bin centres, 0.95 of the mean bin width', hist, { chartType: 'histogram' }, [
      { type: 'bar', name: 'Count', x: [5, 15, 30], y: [3, 5, 1], width: (0.95 * 40) / 3, marker: { color: '#6366f1' } }]],
    ['a histogram with one edge', { type: 'histogram', edges: [4], counts: [] }, { chartType: 'histogram' }, [
      { type: 'bar', name: 'Count', x: [], y: [], width: 0.95, marker: { color: '#6366f1' } }]],
    ['a line series: lines, one palette colour per series', line, { chartType: 'line' }, [
      { type: 'scatter', mode: 'lines', name: 'a', x: [1, 2], y: [3, 4], line: { color: PALETTE[0] }, marker: { color: PALETTE[0], size: 5 } },
      { type: 'scatter', mode: 'lines', name: 'b', x: [1, 2], y: [5, 6], line: { color: PALETTE[1] }, marker: { color: PALETTE[1], size: 5 } }]],
    ['a box plot: precomputed quartiles, outliers as points, or the median alone', box, { chartType: 'boxPlot' }, [
      { type: 'box', name: 'All', x: ['All'], q1: [2], median: [3], q3: [4], lowerfence: [1], upperfence: [5], y: [[100, -7]],
        boxpoints: 'outliers', marker: { color: PALETTE[0] }, line: { color: PALETTE[0] } },
      { type: 'box', name: 'Calm', x: ['Calm'], q1: [1], median: [2], q3: [2], lowerfence: [1], upperfence: [3], y: [[2]],
        boxpoints: false, marker: { color: PALETTE[1] }, line: { color: PALETTE[1] } }]],
    ['a heat map with labels on x and edges on y', { type: 'heatmap2D', x_edges: [], x_labels: ['a', 'b'], y_edges: [0, 2, 6], y_labels: [], z: [[1, 2], [3, 4]] },
      { chartType: 'heatmap2D' }, [{ type: 'heatmap', x: ['a', 'b'], y: [1, 4], z: [[1, 2], [3, 4]], colorscale: 'Viridis', xgap: 1, ygap: 0 }]],
    ['an error', { type: 'graphError', message: 'no' }, { chartType: 'line' }, []],
    ['an unknown type', { type: 'sankey' }, { chartType: 'line' }, []],
    ['no data', null, { chartType: 'line' }, []],
  ])('%s', (_, data, config, traces) => {
    expect(buildPlotlyTraces(data, config)).toEqual(traces)
  })

  test('a scatter chart draws its series as markers', () => {
    expect(buildPlotlyTraces(line, { chartType: 'scatter' }).map((t) => t.mode)).toEqual(['markers', 'markers'])
  })

  test('categorical bars: a text histogram hides every series after the first in the legend', () => {
    const data = { type: 'categoricalBar', categories: ['x', 'y'], series: [{ label: 'Count', values: [2, 1] }, { label: '% of total', values: [66.7, 33.3] }] }
    const asBar = buildPlotlyTraces(data, { chartType: 'bar' })
    expect(asBar.map((t) => [t.name, t.x, t.y, t.marker.color, t.visible])).toEqual([
      ['Count', ['x', 'y'], [2, 1], PALETTE[0], undefined], ['% of total', ['x', 'y'], [66.7, 33.3], PALETTE[1], undefined]])
    expect(buildPlotlyTraces(data, { chartType: 'histogram' }).map((t) => t.visible)).toEqual([undefined, 'legendonly'])
  })

  test('timeline: one horizontal bar per event, colour keys in order of first appearance, legend once per key', () => {
    const data = { type: 'timeline', lanes: [
      { label: 'L0', events: [{ start: 1.4, end: 5, label: 'e1' }, { start: 6, end: 8, label: 'e2', colorLabel: 'hot' }] },
      { label: 'L1', events: [{ start: 2, end: 3.6, label: '' }, { start: 9, end: 10, label: 'e4', colorLabel: 'hot' }] }] }
    const t = buildPlotlyTraces(data, { chartType: 'timeline' })
    expect(t.map((b) => [b.name, b.legendgroup, b.showlegend, b.base, b.x, b.y, b.marker.color, b.orientation, b.width])).toEqual([
      ['L0', 'L0', true, [1.4], [3.6], [0], PALETTE[0], 'h', 0.6],
      ['hot', 'hot', true, [6], [2], [0], PALETTE[1], 'h', 0.6],
      ['L1', 'L1', true, [2], [1.6], [1], PALETTE[2], 'h', 0.6],
      ['hot', 'hot', false, [9], [1], [1], PALETTE[1], 'h', 0.6],
    ])
    expect(t[0].text).toEqual(['e1'])
    expect(t[0].hovertext).toEqual(['L0<br>1 – 4'])
  })

  test('the palette repeats after ten series', () => {
    const series = Array.from({ length: 12 }, (_, i) => ({ label: `s${i}`, x: [], y: [] }))
    const colours = buildPlotlyTraces({ type: 'lineSeries', series }, { chartType: 'line' }).map((t) => t.line.color)
    expect(colours[10]).toBe(PALETTE[0])
    expect(colours[11]).toBe(PALETTE[1])
  })
})

describe('buildPlotlyLayout', () => {
  test.each([
    ['dark', true, { grid: '#2a2a3a', zero: '#3a3a4a', paper: 'transparent', plot: '#1a1a2e', font: '#ccc', lbg: 'rgba(0,0,0,0.3)', lb: '#444', title: '#e8e8e8' }],
    ['light', false, { grid: '#e8e8e8', zero: '#aaaaaa', paper: '#ffffff', plot: '#f8f8f8', font: '#222', lbg: 'rgba(255,255,255,0.8)', lb: '#ccc', title: '#111' }],
  ])('%s colours, size, margins with a title, log axes', (_, dark, c) => {
    const l = buildPlotlyLayout(line, { chartType: 'line', title: 'T', logScaleX: true }, 900, 480, dark)
    expect([l.width, l.height, l.margin]).toEqual([900, 480, { l: 55, r: 20, t: 40, b: 50 }])
    expect([l.paper_bgcolor, l.plot_bgcolor, l.font]).toEqual([c.paper, c.plot, { size: 11, color: c.font }])
    expect(l.legend).toEqual({ bgcolor: c.lbg, bordercolor: c.lb, borderwidth: 1 })
    expect([l.xaxis.gridcolor, l.xaxis.zerolinecolor, l.xaxis.type, l.yaxis.type]).toEqual([c.grid, c.zero, 'log', '-'])
    expect(l.title).toEqual({ text: 'T', font: { size: 14, color: c.title } })
    expect(l.showlegend).toBe(true)
    expect(l.xaxis.title).toEqual({ text: 'ts' })
  })

  test('without a title the top margin is 20 and no title is set', () => {
    const l = buildPlotlyLayout(line, { chartType: 'line' }, 600, 380)
    expect(l.margin.t).toBe(20)
    expect(l.title).toBeUndefined()
  })

  test('a histogram: overlaid bars, axis titles, dashed percentile lines and labels for the known percentiles', () => {
    const l = buildPlotlyLayout(hist, { chartType: 'histogram', yAxes: [{ captureRef: '2' }] }, 600, 380)
    expect([l.barmode, l.xaxis.title.text, l.yaxis.title.text]).toEqual(['overlay', '$2', 'Count'])
    expect(l.shapes).toEqual([
      { type: 'line', xref: 'x', yref: 'paper', x0: 8, x1: 8, y0: 0, y1: 1, line: { color: '#22c55e', width: 1, dash: 'dash' } },
      { type: 'line', xref: 'x', yref: 'paper', x0: 30, x1: 30, y0: 0, y1: 1, line: { color: '#f59e0b', width: 1, dash: 'dash' } }])
    expect(l.annotations.map((a) => [a.text, a.x, a.font])).toEqual([['p50', 8, { size: 10, color: '#22c55e' }], ['p95', 30, { size: 10, color: '#f59e0b' }]])
    expect(buildPlotlyLayout(hist, { chartType: 'histogram', yAxes: [{ captureRef: '2', label: 'Latency' }] }, 1, 1).xaxis.title.text).toBe('Latency')
  })

  test.each([
    ['bar', 'group', undefined],
    ['stackedBar', 'stack', undefined],
    ['histogram', 'group', 'Count  (toggle legend to show %)'],
  ])('categorical bars as %s: barmode %s', (chartType, barmode, yTitle) => {
    const l = buildPlotlyLayout({ type: 'categoricalBar', categories: [], series: [] }, { chartType, yAxes: [{ captureRef: '1', label: 'Kind' }] }, 1, 1)
    expect(l.barmode).toBe(barmode)
    expect(l.yaxis.title?.text).toBe(yTitle)
  })

  test('a timeline: reversed lanes as y ticks, x title from the X axis or "Time"', () => {
    const data = { type: 'timeline', lanes: [{ label: 'L0', events: [] }, { label: 'L1', events: [] }] }
    const l = buildPlotlyLayout(data, { chartType: 'timeline' }, 1, 1)
    expect([l.barmode, l.yaxis.tickvals, l.yaxis.ticktext, l.yaxis.autorange, l.xaxis.title.text]).toEqual(['overlay', [0, 1], ['L0', 'L1'], 'reversed', 'Time'])
    expect(buildPlotlyLayout(data, { chartType: 'timeline', xAxis: { captureRef: '2', label: 'Start' } }, 1, 1).xaxis.title.text).toBe('Start')
  })

  test('a heat map: axis titles, category axes where labels are given', () => {
    const l = buildPlotlyLayout({ type: 'heatmap2D', x_labels: ['a'], y_labels: [], x_label: 'X', y_label: 'Y' }, { chartType: 'heatmap2D' }, 1, 1)
    expect([l.xaxis.title.text, l.yaxis.title.text, l.xaxis.type, l.yaxis.type]).toEqual(['X', 'Y', 'category', '-'])
  })
})

const cols = [{ header: 'Kind', captureRef: '1' }, { header: 'Size', captureRef: '2' }]
describe('chart settings', () => {
  test.each([
    ['line', cols, { chartType: 'line', xAxis: { captureRef: '1', label: 'Kind' }, yAxes: [{ captureRef: '2', label: 'Size' }], logScaleX: false, logScaleY: false }],
    ['bar', cols, { chartType: 'bar', xAxis: { captureRef: '1', label: 'Kind' }, yAxes: [], logScaleX: false, logScaleY: false }],
    ['stackedBar', cols, { chartType: 'stackedBar', xAxis: { captureRef: '1', label: 'Kind' }, yAxes: [], logScaleX: false, logScaleY: false }],
    ['histogram', cols, { chartType: 'histogram', yAxes: [{ captureRef: '2', label: 'Size' }], logScaleX: false, logScaleY: false }],
    ['scatter', cols.slice(0, 1), { chartType: 'scatter', xAxis: { captureRef: '1', label: 'Kind' }, yAxes: [{ captureRef: '1', label: 'Kind' }], logScaleX: false, logScaleY: false }],
  ])('first settings of a %s chart', (type, columns, config) => {
    expect(initialChartConfig(type, columns)).toEqual(config)
  })

  test.each([
    [{ chartType: 'line', yAxes: [{ captureRef: '2' }] }, false],
    [{ chartType: 'line', xAxis: { captureRef: '' }, yAxes: [{ captureRef: '2' }] }, false],
    [{ chartType: 'line', xAxis: { captureRef: '1' }, yAxes: [{ captureRef: '2' }] }, true],
    [{ chartType: 'bar', xAxis: { captureRef: '1' }, yAxes: [] }, true],
    [{ chartType: 'stackedBar', yAxes: [] }, false],
    [{ chartType: 'histogram', yAxes: [] }, false],
    [{ chartType: 'histogram', yAxes: [{ captureRef: '' }] }, false],
    [{ chartType: 'histogram', yAxes: [{ captureRef: '2' }] }, true],
    [{ chartType: 'boxPlot', yAxes: [{ captureRef: '2' }] }, true],
    // A timeline reads no value axis; what it lacks, the back end names.
    [{ chartType: 'timeline', xAxis: { captureRef: '1' }, endAxis: { captureRef: '2' } }, true],
    [{ chartType: 'timeline', yAxes: [] }, true],
    [null, false],
  ])('complete(%j) is %s', (config, complete) => {
    expect(chartConfigComplete(config)).toBe(complete)
  })
})

// `gate`, when given, holds the chart data back until it settles.
function pane(nodes, failing = {}, gate = null) {
  const calls = []
  const nodesById = ref(new Map(nodes.map((n) => [n.id, n])))
  const session = { selectedNodeId: ref('root'), expandNodeId: ref(null), nodesById, reloadTree: async () => calls.push(['reloadTree']) }
  const cmd = (name, answer) => async (...args) => {
    calls.push([name, ...args])
    if (failing[name]) throw failing[name]
    return typeof answer === 'function' ? answer(...args) : answer
  }
  const commands = {
    addGraphNode: cmd('addGraphNode', 'node_9'),
    setGraphConfig: cmd('setGraphConfig', (sid, id, config) => {
      nodesById.value.set(id, { id, nodeKind: 'graph', graphConfig: config })
      return null
    }),
    getGraphData: cmd('getGraphData', async () => (await gate, { type: 'histogram', edges: [0, 1], counts: [2] })),
  }
  const notes = []
  const report = { warning: (s, d) => notes.push(['warn', s, d]), error: (s, e) => notes.push(['error', s, String(e)]) }
  return { calls, notes, session, p: createChartPane({ session, sessionId: () => 's1', report, commands }) }
}

describe('chart pane', () => {
  test('adding a histogram under a table node: node, first settings, data', async () => {
    const { calls, notes, session, p } = pane([{ id: 'node_1', nodeKind: 'search', tableConfig: { columns: cols } }])
    await p.add('node_1', 'histogram')
    const first = { chartType: 'histogram', yAxes: [{ captureRef: '2', label: 'Size' }], logScaleX: false, logScaleY: false }
    expect(calls).toEqual([['addGraphNode', 's1', 'node_1', 'histogram'], ['setGraphConfig', 's1', 'node_9', first], ['reloadTree'], ['getGraphData', 's1', 'node_9']])
    expect(p.state.config).toEqual(first)
    expect(session.selectedNodeId.value).toBe('node_9')
    expect(p.state.data).toEqual({ type: 'histogram', edges: [0, 1], counts: [2] })
    expect(notes).toEqual([])
  })

  test('selecting the chart just added while its data is on its way asks once', async () => {
    let open
    const { calls, p } = pane([{ id: 'node_1', nodeKind: 'search', tableConfig: { columns: cols } }], {}, new Promise((r) => (open = r)))
    const adding = p.add('node_1', 'histogram')
    await new Promise((r) => setTimeout(r, 0))
    const selecting = p.select({ id: 'node_9' })
    open()
    await Promise.all([adding, selecting])
    expect(calls.filter((c) => c[0] === 'getGraphData')).toEqual([['getGraphData', 's1', 'node_9']])
    expect(p.state.data).toEqual({ type: 'histogram', edges: [0, 1], counts: [2] })
    expect(isReactive(p.state.data)).toBe(false)
    // Once it came, a new ask reads the data again.
    await p.loadData('node_9')
    expect(calls.filter((c) => c[0] === 'getGraphData').length).toBe(2)
  })

  test('a parent without table columns gets the warning and no command', async () => {
    const { calls, notes, p } = pane([{ id: 'node_1', nodeKind: 'search' }])
    await p.add('node_1', 'line')
    expect(calls).toEqual([])
    expect(notes).toEqual([['warn', 'Table view required', 'Switch the parent node to Table view and define columns first, then add a chart.']])
  })

  test.each([
    ['the node', 'addGraphNode', 'Parent node gone', ['addGraphNode'], 'root'],
    ['its settings', 'setGraphConfig', 'Node is not a graph node', ['addGraphNode', 'setGraphConfig', 'reloadTree'], 'node_9'],
  ])('a failure to add %s shows "Failed to add chart node"', async (_, failing, text, sent, selected) => {
    const { calls, notes, session, p } = pane([{ id: 'node_1', tableConfig: { columns: cols } }], { [failing]: text })
    await p.add('node_1', 'bar')
    expect(notes).toEqual([['error', 'Failed to add chart node', text]])
    expect(calls.map((c) => c[0])).toEqual(sent)
    expect(session.selectedNodeId.value).toBe(selected)
  })

  test('a timeline an agent made without value axes asks for its data and keeps its type', async () => {
    const timeline = { chartType: 'timeline', xAxis: { captureRef: '1' }, endAxis: { captureRef: '2' } }
    const { calls, p } = pane([{ id: 'g1', nodeKind: 'graph', graphConfig: timeline }])
    await p.select({ id: 'g1', graphConfig: timeline })
    expect(calls).toEqual([['getGraphData', 's1', 'g1']])
    expect(p.state.data).toMatchObject({ type: 'histogram' })
    expect(panelChartTypes('timeline').map((o) => o.value)).toEqual(['line', 'scatter', 'bar', 'stackedBar', 'histogram', 'timeline'])
    expect(panelChartTypes('timeline').at(-1).label).toBe('Timeline / Swim-lane')
    for (const t of ['line', 'histogram', 'nonsense', undefined]) expect(panelChartTypes(t)).toHaveLength(5)
  })

  test('selecting a chart takes the settings from the tree as it is now', async () => {
    const { p } = pane([{ id: 'g1', nodeKind: 'graph', graphConfig: { chartType: 'histogram', yAxes: [{ captureRef: '1' }] } }])
    await p.select({ id: 'g1', graphConfig: { chartType: 'histogram', yAxes: [] } })
    expect(p.state.config.yAxes).toEqual([{ captureRef: '1' }])
  })

  test('data comes from the stored settings: incomplete ones ask nothing; a failure becomes the error data', async () => {
    const { calls, p } = pane([
      { id: 'g1', nodeKind: 'graph', graphConfig: { chartType: 'line', yAxes: [{ captureRef: '2' }] } },
      { id: 'g2', nodeKind: 'graph', graphConfig: { chartType: 'bar', xAxis: { captureRef: '1' }, yAxes: [] } }], { getGraphData: 'No rows' })
    await p.select({ id: 'g1', graphConfig: { chartType: 'line', yAxes: [{ captureRef: '2' }] } })
    expect(p.state.data).toBeNull()
    expect(calls).toEqual([])
    p.state.config = { chartType: 'line', xAxis: { captureRef: '1' }, yAxes: [{ captureRef: '2' }] }
    await p.loadData('g1')
    expect(calls).toEqual([])
    await p.select({ id: 'g2', graphConfig: { chartType: 'bar', xAxis: { captureRef: '1' }, yAxes: [] } })
    expect(p.state.config.chartType).toBe('bar')
    expect(p.state.data).toEqual({ type: 'graphError', message: 'No rows' })
  })

  test('apply stores the working settings and reloads the data; a failure shows "Failed to save chart config"', async () => {
    const { calls, notes, session, p } = pane([{ id: 'g1', nodeKind: 'graph', graphConfig: { chartType: 'bar', yAxes: [] } }])
    session.selectedNodeId.value = 'g1'
    p.state.config = { chartType: 'bar', xAxis: { captureRef: '1', label: 'Kind' }, yAxes: [] }
    await p.apply()
    expect(calls.map((c) => c[0])).toEqual(['setGraphConfig', 'reloadTree', 'getGraphData'])
    expect(calls[0][3]).toEqual({ chartType: 'bar', xAxis: { captureRef: '1', label: 'Kind' }, yAxes: [] })
    const failing = pane([{ id: 'g1' }], { setGraphConfig: 'refused' })
    failing.session.selectedNodeId.value = 'g1'
    await failing.p.apply()
    expect(failing.notes).toEqual([['error', 'Failed to save chart config', 'refused']])
    expect(notes).toEqual([])
  })

  test('legend visibility is kept per shown chart node, empty maps ignored', async () => {
    const { p } = pane([{ id: 'g1', graphConfig: { chartType: 'bar', yAxes: [] } }])
    await p.select({ id: 'g1' })
    p.keepVisibility({ Count: 'legendonly' })
    p.keepVisibility({})
    expect(p.state.visibility).toEqual({ g1: { Count: 'legendonly' } })
  })
})
