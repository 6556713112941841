// The value rules of the preferences: what a stored value must be to
// replace the default (load) and how a setter brings a value into range.

export const VIEW_FONTS = ['JetBrains Mono', 'Menlo', 'Monaco', 'Consolas', 'Cascadia Code', 'Fira Code',
  'Source Code Pro', 'Courier New', 'monospace']
export const PDF_PAGE_SIZES = ['a4', 'letter', 'legal', 'a4-landscape', 'letter-landscape', 'legal-landscape']

export const DEFAULT_GUIDELINES = [
  'IMPORTANT GUIDELINES:',
  '- Always fetch real log lines before writing a regular expression, and call add_search only after test_regex has confirmed the pattern.',
  '- ADD EXPRESSION vs ADD CHILD: an extra pattern on node X is update_node with node_id X and extra_patterns; a child search under X is add_search with parent_id X; call get_node_stats first to see the existing extra patterns before replacing them.',
  '- MULTIPLE REPLACEMENTS: update_node with extra_replacements (a list of templates); every result that is not only white space becomes its own output line, "$$empty$$" forces a blank line, results of white space only are skipped.',
  '- SCRATCH NODE WORKFLOW (preferred for complex/mixed results): add a broad scratch search node, narrow it with run_search, call sample_results on it, test_regex against those lines, add the real node, then delete_node the scratch node.',
  '- QUICK FILTER: sample_results with a contains list of keywords on the parent node filters without creating nodes.',
  '- Always call get_tree to verify node ids before modifying any node.',
  '- Call list_transformations before adding or editing transformations.',
  '- Use get_unique_values to understand capture values before building charts or filters.',
].join('\n')

export function defaults() {
  return {
    bufferSize: 3000,
    threshold: 400,
    runTimeoutMs: 240000,
    parallelEnabled: true,
    maxParallelWorkers: 0,
    maxResultsPerNode: 0,
    spillEnabled: false,
    spillThreshold: 10000,
    spillDirectory: '',
    reportDirectory: '',
    colorScheme: 'dark',
    viewFontFamily: 'JetBrains Mono',
    viewFontSize: 13,
    pdfBodyFontSize: 11,
    pdfTableFontSize: 9,
    pdfLogFontSize: 8,
    pdfPageSize: 'a4',
    pdfMarginTopMm: 15,
    pdfMarginRightMm: 15,
    pdfMarginBottomMm: 15,
    pdfMarginLeftMm: 15,
    pdfLineSpacing: 1.3,
    pdfShowPageNumbers: false,
    pdfHeaderText: '',
    reportDefaultFont: 'sans',
    reportFontPath: '',
    ollamaPromptGuidelines: DEFAULT_GUIDELINES,
    llmHistoryEnabled: true,
    ollamaMaxIterations: 15,
    recentItems: [],
  }
}

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v))
const isNum = (v) => typeof v === 'number'

export const rules = {
  bufferSize: (v) => clamp(v, 1000, 500000),
  threshold: (v, d) => clamp(v, 100, d.bufferSize / 2),
  runTimeoutMs: (v) => (!Number.isFinite(v) ? 240000 : v <= 0 ? 0 : clamp(Math.round(v), 15000, 3600000)),
  maxParallelWorkers: (v) => (!Number.isFinite(v) || v <= 0 ? 0 : clamp(Math.round(v), 1, 128)),
  maxResultsPerNode: (v) => (!Number.isFinite(v) || v <= 0 ? 0 : Math.max(1000, Math.round(v))),
  viewFontSize: (v) => (!Number.isFinite(v) ? 13 : clamp(Math.round(v), 8, 32)),
  pdfMargin: (v) => clamp(Math.round(v), 5, 50),
}

// Takes one stored key into `d` when the stored value qualifies.
export function takeStored(d, key, v) {
  switch (key) {
    case 'bufferSize':
    case 'threshold':
    case 'runTimeoutMs':
    case 'maxParallelWorkers':
    case 'maxResultsPerNode':
    case 'viewFontSize':
      if (isNum(v)) d[key] = rules[key](v, d)
      return
    case 'parallelEnabled':
    case 'spillEnabled':
    case 'pdfShowPageNumbers':
    case 'llmHistoryEnabled':
      if (typeof v === 'boolean') d[key] = v
      return
    case 'spillThreshold':
      if (isNum(v) && v >= 0) d[key] = Math.max(100, Math.round(v))
      return
    case 'spillDirectory':
    case 'reportDirectory':
    case 'pdfHeaderText':
    case 'reportFontPath':
    case 'ollamaPromptGuidelines':
      if (typeof v === 'string') d[key] = v
      return
    case 'colorScheme':
      if (v === 'dark' || v === 'light') d[key] = v
      return
    case 'viewFontFamily':
      if (VIEW_FONTS.includes(v)) d[key] = v
      return
    case 'pdfBodyFontSize':
      if (isNum(v) && v >= 6) d[key] = Math.min(24, Math.round(v))
      return
    case 'pdfTableFontSize':
      if (isNum(v) && v >= 6) d[key] = Math.min(18, Math.round(v))
      return
    case 'pdfLogFontSize':
      if (isNum(v) && v >= 6) d[key] = Math.min(16, Math.round(v))
      return
    case 'pdfPageSize':
      if (PDF_PAGE_SIZES.includes(v)) d[key] = v
      return
    case 'pdfMarginTopMm':
    case 'pdfMarginRightMm':
    case 'pdfMarginBottomMm':
    case 'pdfMarginLeftMm':
      if (isNum(v)) d[key] = rules.pdfMargin(v)
      return
    case 'pdfLineSpacing':
      if (isNum(v) && v >= 0.8 && v <= 3) d[key] = v
      return
    case 'reportDefaultFont':
      if (v === 'sans' || v === 'mono') d[key] = v
      return
    case 'ollamaMaxIterations':
      if (isNum(v) && v >= 1) d[key] = Math.min(100, Math.round(v))
      return
    case 'recentItems':
      if (Array.isArray(v)) d[key] = loadRecentItems(v)
      return
  }
}

export function loadRecentItems(list) {
  const out = []
  for (const e of list) {
    if (!e || typeof e !== 'object' || Array.isArray(e)) continue
    if (e.kind !== 'batch' && e.kind !== 'logSession') continue
    const item = { kind: e.kind, label: typeof e.label === 'string' ? e.label : '' }
    if (typeof e.batchPath === 'string') item.batchPath = e.batchPath
    if (typeof e.logPath === 'string') item.logPath = e.logPath
    item.sessionPath = typeof e.sessionPath === 'string' ? e.sessionPath : null
    item.openedAt = typeof e.openedAt === 'number' ? e.openedAt : 0
    out.push(item)
  }
  return out.slice(0, 12)
}

export function recentIdentity(item) {
  return item.kind === 'batch' ? `batch:${item.batchPath ?? ''}` : `ls:${item.logPath ?? ''}`
}

export function withRecent(list, item) {
  const id = recentIdentity(item)
  return [item, ...list.filter((x) => recentIdentity(x) !== id)].slice(0, 12)
}
