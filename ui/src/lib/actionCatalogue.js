// The transformation-action catalogue: each type's display label and the
// add-menu groups in menu order; the ref of an action and its integer part;
// the label an action shows in the action list.

export const catalogueGroups = [
  ['Format', [['foregroundColor', 'F-Color'], ['backgroundColor', 'B-Color']]],
  ['String', [['prefix', 'Prefix'], ['postfix', 'Postfix'], ['replace', 'Replace'], ['insert', 'Insert'], ['subStr', 'SubStr'], ['toUpper', 'ToUpper'],
    ['toLower', 'ToLower'], ['trim', 'Trim'], ['padLeft', 'PadLeft'], ['padRight', 'PadRight'], ['split', 'Split'], ['lookup', 'Lookup']]],
  ['Convert', [['dec2Hex', 'Dec→Hex'], ['dec2Bin', 'Dec→Bin'], ['hex2Dec', 'Hex→Dec'], ['hex2Bin', 'Hex→Bin'], ['bin2Dec', 'Bin→Dec'], ['bin2Hex', 'Bin→Hex'],
    ['oct2Dec', 'Oct→Dec'], ['dec2Oct', 'Dec→Oct'], ['hexToFloat', 'Hex→Float'], ['floatToHex', 'Float→Hex']]],
  ['Bitwise', [['leftShift', '<<'], ['rightShift', '>>'], ['bitwiseAnd', 'AND'], ['bitwiseOr', 'OR'], ['bitwiseXor', 'XOR'], ['bitwiseNot', 'NOT'],
    ['bitField', 'BitField'], ['signExtend', 'SignExt'], ['popcount', 'Popcount'], ['swapEndian', 'SwapEnd']]],
  ['Integrity', [['crc', 'CRC'], ['parity', 'Parity']]],
  ['Math', [['mathExpr', 'Math Expression']]],
  ['Variable', [['assignLocalVar', 'LocalVar'], ['assignGlobalVar', 'GlobalVar'], ['duplicate', 'Duplicate'], ['splitCapture', 'Split into sub-groups'],
    ['resetToMatch', 'Reset']]],
  ['Control', [['conditional', 'If/Else'], ['compareSelect', 'Compare & Select']]],
]

// Types shown and edited but not offered for adding.
const displayOnly = [['abs', 'Abs'], ['numberFormat', 'NumFmt'], ['mathEquation', 'Math'], ['timeDelta', 'TimeDelta'], ['runningSum', 'RunSum'],
  ['runningMin', 'RunMin'], ['runningMax', 'RunMax'], ['cyclesToTime', 'Cycles→Time'], ['macro', 'Macro']]

export const typeLabels = Object.fromEntries([...catalogueGroups.flatMap(([, types]) => types), ...displayOnly])
export const typeLabel = (t) => typeLabels[t] ?? t

export const actionRef = (a) => (String(a?.captureRef ?? '').trim() ? a.captureRef : String(a?.captureGroup ?? 0))
export function integerPart(ref) {
  const head = String(ref ?? '').split('.')[0]
  return /^\d+$/.test(head) ? Number(head) : null
}
export const groupOf = (ref) => integerPart(ref) ?? 0

// The label of an action in the list.
export function actionLabel(a) {
  const t = typeLabel(a.actionType)
  const p = a.params ?? {}
  if (a.actionType === 'conditional') {
    const mode = p.conditionMode ?? 'string'
    const op = p.conditionOperator ?? '=='
    const value = p.conditionValue ?? ''
    if (mode === 'math') return `${t}: [math] (${p.text ?? ''}) ${op} "${value}"${p.outputBase && p.outputBase !== 'decimal' ? ` (${p.outputBase})` : ''}`
    return `${t}: [${mode}] value ${op} "${value}"`
  }
  if (a.actionType === 'splitCapture') {
    const delim = p.text ?? ' '
    const second = String(p.find ?? '').trim()
    const prefix = String(p.varName ?? '').trim()
    const n = groupOf(actionRef(a))
    const first = prefix ? `${prefix}1` : `$${n}.s1`
    if (!second) return `${t}: split on "${delim}" → ${first}, …`
    const nested = prefix ? `${prefix}1.1` : `$${n}.s1.1`
    return `${t}: split on "${delim}" → ${first}, ${nested}, … (secondary: "${second}")`
  }
  if (p.color) return `${t}: ${p.color}`
  if (p.text) return `${t}: "${p.text}"`
  if (p.amount != null) return `${t}: ${p.amount}`
  if (p.varName) return `${t}: ${p.varName}`
  return t
}

const namedGroups = (pattern) => [...String(pattern ?? '').matchAll(/\(\?P?<(?![=!])([A-Za-z_]\w*)>/g)].map((m) => m[1])

// The capture refs offered in the math forms' bases table: the node's
// longest-value keys but 0, the primary pattern's group names and the
// extra patterns' names with their letter; digits first, in numeric order.
export function captureGroupOptions(node, pattern = node?.searchPattern, extraPatterns = node?.extraPatterns ?? []) {
  const values = new Set(Object.keys(node?.captureMaxText ?? {}).filter((k) => k !== '0'))
  for (const n of namedGroups(pattern)) values.add(n)
  extraPatterns.forEach((p, i) => namedGroups(p).forEach((n) => values.add(`${String.fromCharCode(98 + i)}.${n}`)))
  const digits = [...values].filter((v) => /^\d+$/.test(v)).sort((a, b) => Number(a) - Number(b))
  const others = [...values].filter((v) => !/^\d+$/.test(v)).sort((a, b) => a.localeCompare(b))
  return [...digits, ...others].map((v) => ({ value: v, label: `$${v}` }))
}
