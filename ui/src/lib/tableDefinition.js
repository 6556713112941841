// A table node's definition as the node editor edits it: four semicolon
// lists (headers, capture references, sort types) with a name and the
// sub-row switch, read from and turned back into the node's table config.

export const sortTypes = ['string', 'decimal', 'float', 'hex', 'binary', 'scientific']
export const sortTypeOptions = sortTypes.map((v) => ({ value: v, label: v[0].toUpperCase() + v.slice(1) }))

// A sort type from its text: trimmed, lower-cased, "string" when unknown.
export function readSortType(text) {
  const t = String(text ?? '').trim().toLowerCase()
  return sortTypes.includes(t) ? t : 'string'
}

// Items of a list text: ";" ends an item only outside square brackets;
// items are trimmed and empty ones dropped.
export function splitList(text) {
  const out = []
  let depth = 0
  let cur = ''
  for (const ch of String(text ?? '')) {
    if (ch === '[') depth++
    else if (ch === ']') depth--
    if (ch === ';' && depth === 0) {
      out.push(cur)
      cur = ''
    } else cur += ch
  }
  out.push(cur)
  return out.map((s) => s.trim()).filter((s) => s !== '')
}

// The sort types joined for the text field, without trailing "string"s.
export function joinSortTypes(types) {
  const t = types.map((x) => readSortType(x))
  while (t.length && t[t.length - 1] === 'string') t.pop()
  return t.join('; ')
}

export function normaliseViewState(vs) {
  const out = { sortDescending: !!vs?.sortDescending, columnFilters: { ...(vs?.columnFilters ?? {}) } }
  if (vs?.sortColumn != null) out.sortColumn = vs.sortColumn
  const patterns = {}
  for (const [k, v] of Object.entries(vs?.columnPatternFilters ?? {})) {
    if (typeof v?.expression === 'string' && v.expression.trim() !== '') patterns[k] = { expression: v.expression.trim() }
  }
  if (Object.keys(patterns).length) out.columnPatternFilters = patterns
  return out
}

// The editor's table fields from a node's table config (or none).
export function loadTableFields(config) {
  if (!config) return { tableName: '', headers: '', refs: '', sortTypes: '', subRows: false, viewState: normaliseViewState(null) }
  const cols = config.columns ?? []
  return {
    tableName: config.tableName ?? '',
    headers: cols.map((c) => c.header).join('; '),
    refs: cols.map((c) => c.captureRef).join('; '),
    sortTypes: joinSortTypes(cols.map((c) => c.sortType ?? 'string')),
    subRows: !!config.subRowMode,
    viewState: normaliseViewState(config.viewState),
  }
}

// The table config the editor sends, or null when the lists do not pair up.
export function buildTableConfig(fields) {
  const headers = splitList(fields.headers)
  const refs = splitList(fields.refs)
  const types = splitList(fields.sortTypes)
  if (!headers.length || !refs.length || headers.length !== refs.length) return null
  const columns = headers.map((header, i) => {
    const c = { header, captureRef: refs[i] }
    const t = readSortType(types[i])
    if (t !== 'string') c.sortType = t
    return c
  })
  return { tableName: String(fields.tableName ?? '').trim(), columns, viewState: normaliseViewState(fields.viewState), subRowMode: !!fields.subRows }
}

// Header and reference lists of the pattern's groups 1 … n (`names[k-1]`
// the name of group k, empty when it has none).
export function groupLists(names) {
  const n = names?.length ?? 0
  const headers = []
  const refs = []
  for (let k = 1; k <= n; k++) {
    headers.push(names[k - 1] ? names[k - 1] : `Group ${k}`)
    refs.push(`$${k}`)
  }
  return { headers: headers.join('; '), refs: refs.join('; ') }
}

// The prefix of a split action's keys: its variable name, else "<group>.s".
export function splitPrefix(action) {
  const v = String(action?.params?.varName ?? '').trim()
  return v || `${action?.captureGroup ?? 0}.s`
}

export const hasSecondary = (action) => String(action?.params?.find ?? '').trim() !== ''

// The reference and header ranges offered for the first split action.
export function splitRange(actions) {
  const a = (actions ?? []).find((x) => x?.actionType === 'splitCapture')
  if (!a) return null
  const p = splitPrefix(a)
  return hasSecondary(a)
    ? { refs: `[${p}1.1;${p}1.2 .. ${p}32.1;${p}32.2]`, headers: '[Field Name;Field Value]' }
    : { refs: `[${p}1 .. ${p}32]`, headers: '[Field]' }
}

// Appends an item text after "; " (or sets it when the text is empty).
export const appendItem = (text, item) => (String(text ?? '').trim() ? `${text}; ${item}` : item)
