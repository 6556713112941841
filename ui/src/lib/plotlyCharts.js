// Turns the back end's chart data into Plotly traces and a layout. The chart
// view and the report chart images both draw through these two functions.

export const PALETTE = ['#6366f1', '#f59e0b', '#22c55e', '#ef4444', '#06b6d4', '#a78bfa', '#fb923c', '#84cc16', '#ec4899', '#14b8a6']
const colour = (i) => PALETTE[i % PALETTE.length]

const centres = (edges) => {
  const out = []
  for (let i = 0; i + 1 < edges.length; i++) out.push((edges[i] + edges[i + 1]) / 2)
  return out
}

// The value axis title of a histogram: the first Y axis's label, else its
// capture reference after a "$".
function valueAxisTitle(config) {
  const y = config?.yAxes?.[0]
  if (!y) return undefined
  return y.label || `$${y.captureRef ?? ''}`
}

export function buildPlotlyTraces(data, config) {
  const chartType = config?.chartType
  switch (data?.type) {
    case 'lineSeries':
      return (data.series ?? []).map((s, i) => ({
        type: 'scatter',
        mode: chartType === 'scatter' ? 'markers' : 'lines',
        name: s.label,
        x: s.x,
        y: s.y,
        line: { color: colour(i) },
        marker: { color: colour(i), size: 5 },
      }))
    case 'histogram': {
      const edges = data.edges ?? []
      const width = edges.length < 2 ? 0.95 : (0.95 * (edges[edges.length - 1] - edges[0])) / (edges.length - 1)
      return [{ type: 'bar', name: 'Count', x: centres(edges), y: data.counts ?? [], width, marker: { color: '#6366f1' } }]
    }
    case 'categoricalBar':
      return (data.series ?? []).map((s, i) => {
        const t = { type: 'bar', name: s.label, x: data.categories ?? [], y: s.values, marker: { color: colour(i) } }
        if (chartType === 'histogram' && i > 0) t.visible = 'legendonly'
        return t
      })
    case 'boxPlot':
      return (data.boxes ?? []).map((b, i) => {
        const outliers = b.outliers ?? []
        return {
          type: 'box',
          name: b.label,
          x: [b.label],
          q1: [b.q1],
          median: [b.median],
          q3: [b.q3],
          lowerfence: [b.min],
          upperfence: [b.max],
          y: [outliers.length ? outliers : [b.median]],
          boxpoints: outliers.length ? 'outliers' : false,
          marker: { color: colour(i) },
          line: { color: colour(i) },
        }
      })
    case 'timeline': {
      const keys = new Map()
      const traces = []
      ;(data.lanes ?? []).forEach((lane, l) => {
        for (const ev of lane.events ?? []) {
          const key = ev.colorLabel || lane.label
          const first = !keys.has(key)
          if (first) keys.set(key, colour(keys.size))
          const length = ev.end - ev.start
          traces.push({
            type: 'bar',
            orientation: 'h',
            name: key,
            legendgroup: key,
            showlegend: first,
            base: [ev.start],
            x: [length],
            y: [l],
            width: 0.6,
            text: [ev.label ?? ''],
            hovertext: [`${key}<br>${Math.round(ev.start)} – ${Math.round(length)}`],
            hoverinfo: 'text',
            marker: { color: keys.get(key) },
          })
        }
      })
      return traces
    }
    case 'heatmap2D': {
      const xl = data.x_labels ?? []
      const yl = data.y_labels ?? []
      return [{
        type: 'heatmap',
        x: xl.length ? xl : centres(data.x_edges ?? []),
        y: yl.length ? yl : centres(data.y_edges ?? []),
        z: data.z ?? [],
        colorscale: 'Viridis',
        xgap: xl.length ? 1 : 0,
        ygap: yl.length ? 1 : 0,
      }]
    }
    default:
      return []
  }
}

const THEMES = {
  dark: { grid: '#2a2a3a', zero: '#3a3a4a', paper: 'transparent', plot: '#1a1a2e', font: '#ccc',
    legendBg: 'rgba(0,0,0,0.3)', legendBorder: '#444', title: '#e8e8e8' },
  light: { grid: '#e8e8e8', zero: '#aaaaaa', paper: '#ffffff', plot: '#f8f8f8', font: '#222',
    legendBg: 'rgba(255,255,255,0.8)', legendBorder: '#ccc', title: '#111' },
}
const PERCENTILES = [['p50', '#22c55e'], ['p95', '#f59e0b'], ['p99', '#ef4444']]

export function buildPlotlyLayout(data, config, width, height, dark = true) {
  const c = dark ? THEMES.dark : THEMES.light
  const title = config?.title
  const axis = (log) => ({ type: log ? 'log' : '-', gridcolor: c.grid, zerolinecolor: c.zero })
  const layout = {
    width,
    height,
    margin: { l: 55, r: 20, t: title ? 40 : 20, b: 50 },
    paper_bgcolor: c.paper,
    plot_bgcolor: c.plot,
    font: { size: 11, color: c.font },
    showlegend: true,
    legend: { bgcolor: c.legendBg, bordercolor: c.legendBorder, borderwidth: 1 },
    xaxis: axis(config?.logScaleX),
    yaxis: axis(config?.logScaleY),
  }
  if (title) layout.title = { text: title, font: { size: 14, color: c.title } }
  const chartType = config?.chartType
  switch (data?.type) {
    case 'lineSeries':
      layout.xaxis.title = { text: data.x_label }
      break
    case 'histogram': {
      layout.barmode = 'overlay'
      layout.xaxis.title = { text: valueAxisTitle(config) }
      layout.yaxis.title = { text: 'Count' }
      layout.shapes = []
      layout.annotations = []
      for (const [name, col] of PERCENTILES) {
        const v = data[name]
        if (typeof v !== 'number' || !Number.isFinite(v)) continue
        layout.shapes.push({ type: 'line', xref: 'x', yref: 'paper', x0: v, x1: v, y0: 0, y1: 1, line: { color: col, width: 1, dash: 'dash' } })
        layout.annotations.push({ x: v, xref: 'x', y: 1, yref: 'paper', yanchor: 'bottom', text: name, showarrow: false, font: { size: 10, color: col } })
      }
      break
    }
    case 'categoricalBar':
      if (chartType === 'histogram') {
        layout.barmode = 'group'
        layout.xaxis.title = { text: valueAxisTitle(config) }
        layout.yaxis.title = { text: 'Count  (toggle legend to show %)' }
      } else {
        layout.barmode = chartType === 'stackedBar' ? 'stack' : 'group'
      }
      break
    case 'heatmap2D':
      layout.xaxis.title = { text: data.x_label }
      layout.yaxis.title = { text: data.y_label }
      if ((data.x_labels ?? []).length) layout.xaxis.type = 'category'
      if ((data.y_labels ?? []).length) layout.yaxis.type = 'category'
      break
    case 'timeline': {
      const lanes = data.lanes ?? []
      layout.barmode = 'overlay'
      layout.yaxis.tickmode = 'array'
      layout.yaxis.tickvals = lanes.map((_, i) => i)
      layout.yaxis.ticktext = lanes.map((l) => l.label)
      layout.yaxis.autorange = 'reversed'
      layout.xaxis.title = { text: config?.xAxis?.label || 'Time' }
      break
    }
    default:
      break
  }
  return layout
}
