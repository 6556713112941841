// Report charts: the back end cannot draw charts, so each chart token of a
// report is drawn here off screen with the chart view's trace and layout
// functions, as an inline SVG image for HTML reports and as a 1800 x 960
// JPEG for PDF reports; and the two roads that generate one report on request.
import { buildPlotlyTraces, buildPlotlyLayout } from '../lib/plotlyCharts.js'
import { loadPlotly } from './plotlyLoader.js'

// {{report:graph nodeId="ID" ...}}; in editor-state JSON the quotes come escaped.
const CHART_TOKEN = /\{\{report:graph\s+nodeId="([^"]*)"[^}]*\}\}/g

export function chartIdsIn(text) {
  const plain = String(text ?? '').replaceAll('\\"', '"')
  return [...plain.matchAll(CHART_TOKEN)].map((m) => m[1])
}

// The chart ids a partial report needs drawn; none for plain text.
export function chartsNeeded(partial) {
  if (!partial || partial.outputFormat === 'plainText') return []
  return partial.graphNodeIds?.length ? partial.graphNodeIds : chartIdsIn(partial.html)
}

const escapeHtml = (s) => String(s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c])

// Base64 of a text's UTF-8 bytes.
export function utf8Base64(text) {
  const bytes = new TextEncoder().encode(text)
  let bin = ''
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000))
  return btoa(bin)
}

// What a chart token of `id` becomes in the report's HTML.
export function chartReplacement(id, svg, missingConfig = false) {
  if (svg) return `<div class="report-graph"><img src="data:image/svg+xml;base64,${utf8Base64(svg)}" alt="Chart"></div>`
  const what = missingConfig ? 'Chart config missing' : 'Chart render failed'
  return `<div class="report-graph"><em>[${what} for ${escapeHtml(id)}]</em></div>`
}

// Every token of `id` in `html` replaced by `replacement`.
export function replaceChartTokens(html, id, replacement) {
  return html.replace(CHART_TOKEN, (token, tokenId) => (tokenId === id ? replacement : token))
}

const nextTurn = () => new Promise((r) => setTimeout(r, 0))

// The chart's SVG text (900 x 480, light colours), or null when its data
// cannot be had or drawn. `visibility` maps trace names to their legend state.
export async function drawChartSvg({ getGraphData, sessionId, node, visibility = null }) {
  let data
  try {
    data = await getGraphData(sessionId, node.id)
  } catch {
    return null
  }
  if (!data || data.type === 'graphError') return null
  const Plotly = await loadPlotly()
  const config = node.graphConfig
  const traces = buildPlotlyTraces(data, config).map((t) => (visibility && t.name in visibility ? { ...t, visible: visibility[t.name] } : t))
  const layout = buildPlotlyLayout(data, config, 900, 480, false)
  const box = document.createElement('div')
  box.style.cssText = 'position:fixed;left:-9999px;top:0;width:900px;height:480px'
  document.body.appendChild(box)
  try {
    await Plotly.newPlot(box, traces, layout, { staticPlot: true })
    const url = await Plotly.toImage(box, { format: 'svg', width: 900, height: 480 })
    Plotly.purge(box)
    const prefix = 'data:image/svg+xml,'
    return typeof url === 'string' && url.startsWith(prefix) ? decodeURIComponent(url.slice(prefix.length)) : null
  } catch {
    return null
  } finally {
    box.remove()
  }
}

// The chart as a JPEG data URL (1800 x 960, white behind, quality 0.92).
export async function drawChartJpeg(opts) {
  const svg = await drawChartSvg({ ...opts, visibility: null })
  if (!svg) return null
  const canvas = document.createElement('canvas')
  canvas.width = 1800
  canvas.height = 960
  const ctx = canvas.getContext('2d')
  if (!ctx) throw new Error('No 2d context')
  const url = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml;charset=utf-8' }))
  try {
    const img = await new Promise((resolve, reject) => {
      const i = new Image()
      i.onload = () => resolve(i)
      i.onerror = () => reject(new Error('svg→png image load failed'))
      i.src = url
    })
    ctx.fillStyle = '#ffffff'
    ctx.fillRect(0, 0, 1800, 960)
    ctx.drawImage(img, 0, 0, 1800, 960)
    return canvas.toDataURL('image/jpeg', 0.92)
  } finally {
    URL.revokeObjectURL(url)
  }
}

// Replaces the chart tokens of a partial report's HTML with drawn images.
// `nodes` maps ids to tree nodes; `visibilityOf(id)` gives a chart's legend
// state or null; `missingText` picks the text for a chart without settings.
export async function drawChartsInto(html, ids, { nodes, getGraphData, sessionId, visibilityOf = () => null, missingText = false }) {
  let out = html
  for (const id of [...new Set(ids)]) {
    if (!out.includes(`nodeId="${id}"`)) continue
    const node = nodes.get(id)
    let replacement
    if (!node?.graphConfig) {
      replacement = chartReplacement(id, null, missingText)
    } else {
      let svg = null
      try {
        svg = await drawChartSvg({ getGraphData, sessionId, node, visibility: visibilityOf(id) })
      } catch {}
      replacement = chartReplacement(id, svg)
      await nextTurn()
    }
    out = replaceChartTokens(out, id, replacement)
  }
  return out
}

// The PDF settings sent with a PDF generated on request: every PDF preference.
export function pdfSettings(prefs) {
  const s = {
    bodyFontSize: prefs.pdfBodyFontSize,
    tableFontSize: prefs.pdfTableFontSize,
    logFontSize: prefs.pdfLogFontSize,
    pageSize: prefs.pdfPageSize,
    marginTopMm: prefs.pdfMarginTopMm,
    marginRightMm: prefs.pdfMarginRightMm,
    marginBottomMm: prefs.pdfMarginBottomMm,
    marginLeftMm: prefs.pdfMarginLeftMm,
    lineSpacing: prefs.pdfLineSpacing,
    showPageNumbers: prefs.pdfShowPageNumbers,
    headerText: prefs.pdfHeaderText,
    fontFamily: prefs.reportDefaultFont,
  }
  const font = String(prefs.reportFontPath ?? '').trim()
  if (font) s.customFontPath = font
  for (const k of Object.keys(s)) if (s[k] === undefined || s[k] === null) delete s[k]
  return s
}
