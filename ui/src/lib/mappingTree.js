// The rows of the action list panel: group rows (per capture group, or per
// pattern and group for multi-pattern nodes), slot rows, action rows and
// the true/false rows of If/Else actions.
import { actionRef, actionLabel } from './actionCatalogue.js'

const num = (s) => {
  const n = Number(s)
  return Number.isFinite(n) && /^\d+$/.test(String(s)) ? n : NaN
}
const byPart = (k) => (a, b) => {
  const x = num(a.split('.')[k])
  const y = num(b.split('.')[k])
  return Number.isNaN(x) || Number.isNaN(y) ? 0 : x - y
}

function actionRows(list, ref, path, topLevel, all) {
  const own = list.map((a, i) => ({ a, i })).filter(({ a }) => actionRef(a) === ref || !topLevel)
  return own.map(({ a, i }, pos) => {
    const row = {
      key: `${a.id}_${topLevel ? i : -1}_${path.map((s) => `${s.conditionalId}:${s.branch}`).join('/')}`,
      kind: 'action', label: actionLabel(a), action: a, actionIndex: topLevel ? i : -1, actionId: a.id, branchPath: path, captureRef: ref,
      position: pos, count: own.length, children: [],
    }
    if (a.actionType === 'conditional') {
      const p = a.params ?? {}
      const tp = [...path, { conditionalId: a.id, branch: 'true' }]
      const fp = [...path, { conditionalId: a.id, branch: 'false' }]
      row.children.push({ key: `${a.id}_branch_true`, kind: 'branch', label: 'true', captureRef: ref, branchPath: tp, branchName: 'true', disabled: false,
        children: actionRows(p.trueActions ?? [], ref, tp, false, all) })
      const on = !!p.conditionElseEnabled
      row.children.push({ key: `${a.id}_branch_false`, kind: 'branch', label: 'false', captureRef: ref, branchPath: fp, branchName: 'false', disabled: !on,
        children: on ? actionRows(p.falseActions ?? [], ref, fp, false, all) : [] })
    }
    return row
  })
}

function groupRow(list, ref, label, slotRefs) {
  return {
    key: `group_${ref}`, kind: 'group', label, captureRef: ref,
    children: [...actionRows(list, ref, [], true, list), ...slotRefs.map((s) => ({ key: `group_${s}`, kind: 'slot', label: `$${s}`, captureRef: s,
      children: actionRows(list, s, [], true, list) }))],
  }
}

// `captureNames[k]` names group k of the primary pattern (index 0 the
// whole match); `byScope` holds one such list per pattern when the node
// has extra patterns.
export function buildTree(list, { maxCaptureGroups = 0, captureNames = [], byScope = [], extraPatterns = 0 } = {}) {
  const refs = list.map(actionRef)
  if (extraPatterns > 0) {
    const letters = Array.from({ length: extraPatterns + 1 }, (_, i) => String.fromCharCode(97 + i))
    return letters.map((L, li) => {
      const names = byScope[li] ?? []
      const m = Math.max(0, names.length - 1)
      const groups = new Set()
      for (let x = 0; x <= m; x++) groups.add(`${L}.${x}`)
      for (const r of refs) if (r.startsWith(`${L}.`)) groups.add(r.split('.').slice(0, 2).join('.'))
      const sorted = [...groups].sort(byPart(1))
      return {
        key: `scope_${L}`, kind: 'pattern', label: `Pattern ${L}:`, captureRef: null,
        children: sorted.map((g) => {
          const x = g.split('.')[1]
          const name = names[num(x)]
          const label = x === '0' ? `$${g} (whole match, pattern ${L})` : name ? `$${g} (${name})` : `$${g}`
          const slotRefs = [...new Set(refs.filter((r) => r.startsWith(`${g}.`)))].sort(byPart(2))
          return groupRow(list, g, label, slotRefs)
        }),
      }
    })
  }
  const groups = new Set()
  for (let n = 0; n <= maxCaptureGroups; n++) groups.add(n)
  for (const r of refs) {
    const parts = r.split('.')
    if (parts.length === 1 && !Number.isNaN(num(r))) groups.add(num(r))
    if (parts.length === 2 && !Number.isNaN(num(parts[0]))) groups.add(num(parts[0]))
  }
  return [...groups].sort((a, b) => a - b).map((n) => {
    const g = String(n)
    const slotSet = new Set(refs.filter((r) => r.startsWith(`${g}.`)))
    const dupes = list.filter((a) => actionRef(a) === g && a.actionType === 'duplicate').reduce((s, a) => s + Math.max(1, a.params?.amount ?? 1), 0)
    for (let k = 1; k <= dupes; k++) slotSet.add(`${g}.${k}`)
    const label = n === 0 ? '$0 (whole match)' : captureNames[n] ? `$${n} (${captureNames[n]})` : `$${n}`
    return groupRow(list, g, label, [...slotSet].sort(byPart(1)))
  })
}
