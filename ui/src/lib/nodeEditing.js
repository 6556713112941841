// The node editor's working copy: loading it from a tree node, its dirty
// test, and the values the Apply sequence sends.
import { loadTableFields, buildTableConfig } from './tableDefinition.js'
import { normaliseList } from './actionList.js'

export function loadWorking(node, parent) {
  const kind = node?.nodeKind ?? 'search'
  const range = node?.range && (node.range.startLine != null || node.range.endLine != null)
    ? { start: node.range.startLine == null ? '' : String(node.range.startLine), end: node.range.endLine == null ? '' : String(node.range.endLine) }
    : null
  const w = node?.window
  const window = w && w.startToken
    ? { startToken: w.startToken, endToken: w.endToken ?? '', linesBeforeStart: w.linesBeforeStart ?? null, linesAfterEnd: w.linesAfterEnd ?? null }
    : null
  const c = node?.context
  const context = c && (c.linesBefore > 0 || c.linesAfter > 0)
    ? { linesBefore: c.linesBefore ?? 0, linesAfter: c.linesAfter ?? 0, concatenate: !!c.concatenate, separator: c.separator ?? '' }
    : null
  return {
    pattern: kind === 'graph' ? parent?.searchPattern ?? '' : node?.searchPattern ?? '',
    replacement: node?.replacePattern ?? '',
    summary: node?.summary ?? '',
    searchType: node?.searchType ?? 'pcre2',
    resultView: node?.resultView ?? 'text',
    extraPatterns: [...(node?.extraPatterns ?? [])],
    extraReplacements: [...(node?.extraReplacements ?? [])],
    range,
    window,
    context,
    tableConfig: node?.tableConfig ?? null,
    table: loadTableFields(node?.tableConfig ?? null),
    actions: normaliseList(node?.mappingActions ?? []),
  }
}

export function isDirty(working, baseline) {
  return JSON.stringify(working) !== JSON.stringify(baseline)
}

// A line bound: the decimal integer at the start of the text (blanks and a
// sign allowed), else null.
export function parseLineBound(text) {
  const m = /^\s*([+-]?\d+)/.exec(String(text ?? ''))
  return m ? Number.parseInt(m[1], 10) : null
}

export function nonBlank(list) {
  return list.filter((x) => String(x ?? '').trim() !== '')
}

// Expands "${name}" regex macros, up to 10 passes.
export function expandMacros(text, macros) {
  let out = text
  for (let pass = 0; pass < 10; pass++) {
    let changed = false
    for (const [name, pattern] of Object.entries(macros ?? {})) {
      const token = '${' + name + '}'
      if (out.includes(token)) {
        out = out.split(token).join(pattern)
        changed = true
      }
    }
    if (!changed) break
  }
  return out
}

// The Apply sequence: the node's settings, its actions (search nodes), its
// range, window and context, in this order. `cmds` holds the command
// wrappers; `onBaselines` runs after the range, as the editor takes the
// baselines of the pattern lists, range and window there. Answers false
// with a warning text when a table view lacks its columns; a failing
// command rejects, ending the sequence at that step.
export async function applySequence(cmds, sessionId, node, w, onBaselines = () => {}) {
  const id = node.id
  const search = (node.nodeKind ?? 'search') === 'search'
  const tableConfig = w.resultView === 'table' ? (w.table ? buildTableConfig(w.table) : w.tableConfig) : null
  if (search && w.resultView === 'table' && !tableConfig?.columns?.length) {
    return { ok: false, warning: ['Table configuration incomplete', 'For table view, provide matching semicolon-separated column headers and capture refs.'] }
  }
  await cmds.updateNode(sessionId, id, {
    pattern: w.pattern,
    replacement: w.replacement,
    searchType: w.searchType,
    resultView: w.resultView,
    tableConfig,
    summary: w.summary,
    extraPatterns: nonBlank(w.extraPatterns),
    extraReplacements: nonBlank(w.extraReplacements),
  })
  if (search) await cmds.setActions(sessionId, id, w.actions)
  await cmds.setNodeRange(sessionId, id, w.range ? parseLineBound(w.range.start) : null, w.range ? parseLineBound(w.range.end) : null)
  onBaselines()
  await cmds.setNodeWindow(sessionId, id, w.window ?? { startToken: '', endToken: '', linesBeforeStart: null, linesAfterEnd: null })
  await cmds.setNodeContext(sessionId, id, w.context ?? { linesBefore: 0, linesAfter: 0, concatenate: false, separator: '' })
  return { ok: true, search }
}
