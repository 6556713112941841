// The node editor's working copy: loading it from a tree node, its dirty
// test, and the values the Apply sequence sends.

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
    actions: JSON.parse(JSON.stringify(node?.mappingActions ?? [])),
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
