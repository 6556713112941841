// Chart node settings: the chart types and their labels, the first settings
// of a new chart built from its parent's table columns, and whether settings
// are complete enough to ask the back end for data.

export const CHART_TYPE_LABELS = {
  line: 'Line chart',
  scatter: 'Scatter plot',
  bar: 'Bar chart',
  stackedBar: 'Stacked bar',
  histogram: 'Histogram',
  cdf: 'CDF (cumulative)',
  boxPlot: 'Box plot',
  heatmap2D: 'Heatmap (2D density)',
  timeline: 'Timeline / Swim-lane',
}
export const PANEL_CHART_TYPES = ['line', 'scatter', 'bar', 'stackedBar', 'histogram']

// The types the settings panel lists: the five it offers, and the chart's
// own type when an agent set one of the others, so that the panel shows it
// and an edit keeps it.
export function panelChartTypes(current) {
  const types = current && CHART_TYPE_LABELS[current] && !PANEL_CHART_TYPES.includes(current) ? [...PANEL_CHART_TYPES, current] : PANEL_CHART_TYPES
  return types.map((value) => ({ value, label: CHART_TYPE_LABELS[value] }))
}

// The types that read a value (Y) axis; a timeline reads its start, end,
// lane and colour axes only.
export const readsValueAxis = (chartType) => chartType !== 'timeline'

const isBar = (t) => t === 'bar' || t === 'stackedBar'

// The first settings of a chart of `chartType` over the parent's columns:
// the first column as X (not for histograms), the second (or the only one)
// as the value (none for bar charts, which count rows).
export function initialChartConfig(chartType, columns) {
  const c1 = columns[0]
  const c2 = columns[1] ?? c1
  const config = { chartType, yAxes: [], logScaleX: false, logScaleY: false }
  if (chartType !== 'histogram') config.xAxis = { captureRef: c1.captureRef, label: c1.header }
  if (!isBar(chartType)) config.yAxes = [{ captureRef: c2.captureRef, label: c2.header }]
  return config
}

// False when the back end could not compute data from these settings: the
// X axis is missing for line, scatter and bar charts, or the first value
// axis for anything but bar charts. A timeline is always asked for: the
// panel does not edit its end and lane axes, and the back end's answer
// names the axis that is missing.
export function chartConfigComplete(config) {
  if (!config) return false
  const t = config.chartType
  if (t === 'timeline') return true
  if (['line', 'scatter', 'bar', 'stackedBar'].includes(t) && !config.xAxis?.captureRef) return false
  if (!isBar(t) && !config.yAxes?.[0]?.captureRef) return false
  return true
}
