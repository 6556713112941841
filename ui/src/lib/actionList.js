// The node editor's working list of transformation actions and its edits:
// new ids, branch paths into If/Else actions, add, replace, delete, move,
// paste and regroup, and the remap of actions when the pattern's capture
// groups move.
import { actionRef, integerPart, groupOf } from './actionCatalogue.js'

const clone = (x) => JSON.parse(JSON.stringify(x))
let idCounter = 0

function allIds(list, out = new Set()) {
  for (const a of list ?? []) {
    out.add(a.id)
    allIds(a.params?.trueActions, out)
    allIds(a.params?.falseActions, out)
  }
  return out
}

// A new id "{stem}_{ms}_{n}_{r}" that no action of `list` has.
export function newId(list, { now = Date.now, random = Math.random, stem = 'local' } = {}) {
  const used = allIds(list)
  for (;;) {
    idCounter++
    let r = ''
    for (let i = 0; i < 6; i++) r += Math.floor(random() * 36).toString(36)
    const id = `${stem}_${now()}_${idCounter}_${r}`
    if (!used.has(id)) return id
  }
}

// A working copy of an action list: refs filled in, ids unique (new ones
// drawn with `stem`).
export function normaliseList(actions, stem = 'local') {
  const out = clone(actions ?? [])
  const seen = new Set()
  for (const a of out) {
    if (!String(a.captureRef ?? '').trim()) a.captureRef = String(a.captureGroup ?? 0)
    if (!String(a.id ?? '').trim() || seen.has(a.id)) a.id = newId(out, { stem })
    seen.add(a.id)
  }
  return out
}

// The list a branch path leads to, or null; `create` makes missing lists.
export function resolvePath(list, path, create = false) {
  let cur = list
  for (const step of path ?? []) {
    const c = cur.find((a) => a.id === step.conditionalId)
    if (!c || c.actionType !== 'conditional') return null
    c.params ??= {}
    const key = step.branch === 'true' ? 'trueActions' : 'falseActions'
    if (!Array.isArray(c.params[key])) {
      if (!create) return null
      c.params[key] = []
    }
    cur = c.params[key]
  }
  return cur
}

export const makeAction = (list, ref, actionType, params = {}) => ({ id: newId(list), captureGroup: groupOf(ref), captureRef: ref, actionType, params })

// Appends a new action to the top level or to a branch; answers it, or
// null when the path does not resolve.
export function addAction(list, ref, actionType, path = null, params = {}) {
  const target = path?.length ? resolvePath(list, path, true) : list
  if (!target) return null
  const a = makeAction(list, ref, actionType, params)
  target.push(a)
  return a
}

// Replaces the params of an action found by branch path and id, else by
// index, else by id.
export function replaceParams(list, { path = null, id = null, index = -1 }, params) {
  let a = null
  if (path?.length) a = resolvePath(list, path)?.find((x) => x.id === id) ?? null
  if (!a && index >= 0 && index < list.length) a = list[index]
  if (!a && id) a = list.find((x) => x.id === id) ?? null
  if (a) a.params = params
  return !!a
}

const slots = (a) => Math.max(1, a.params?.amount ?? 1)

// Deletes the top-level action at `index`; a duplicate takes the actions
// on the slots that no other duplicate of its group still provides.
export function deleteAction(list, index) {
  const a = list[index]
  if (!a) return
  if (a.actionType !== 'duplicate') {
    list.splice(index, 1)
    return
  }
  const g = a.captureGroup
  const kept = list.filter((x, i) => i !== index && x.actionType === 'duplicate' && x.captureGroup === g).reduce((s, x) => s + slots(x), 0)
  const drop = (x) => {
    const parts = actionRef(x).split('.')
    return parts.length === 2 && parts[0] === String(g) && /^\d+$/.test(parts[1]) && Number(parts[1]) > kept
  }
  const rest = list.filter((x, i) => i !== index && !drop(x))
  list.splice(0, list.length, ...rest)
}

export function deleteInBranch(list, path, id) {
  const target = resolvePath(list, path)
  const i = target ? target.findIndex((x) => x.id === id) : -1
  if (i >= 0) target.splice(i, 1)
}

// Moves the action at `index` by `d` among the actions of the same ref.
export function moveAction(list, index, d) {
  const ref = actionRef(list[index])
  const same = list.map((a, i) => (actionRef(a) === ref ? i : -1)).filter((i) => i >= 0)
  const k = same.indexOf(index)
  const j = same[k + d]
  if (j === undefined) return
  const t = list[index]
  list[index] = list[j]
  list[j] = t
}

export function moveInBranch(list, path, id, d) {
  const target = resolvePath(list, path)
  if (!target) return
  const i = target.findIndex((x) => x.id === id)
  const j = i + d
  if (i < 0 || j < 0 || j >= target.length) return
  const t = target[i]
  target[i] = target[j]
  target[j] = t
}

function pasteVarName(text, local) {
  let t = String(text).trim()
  if (t.length >= 2 && t.startsWith('%') && t.endsWith('%')) t = t.slice(1, -1)
  const c = t.indexOf(':')
  if (c >= 0) t = t.slice(c + 1)
  t = t.trim()
  return t ? (local ? `%l:${t}%` : `%g:${t}%`) : ''
}

// Inserts a copy of `copied` for ref R after the action `afterId`, else
// after the last action of R, else at the end; answers the copy.
export function pasteAction(list, copied, ref, afterId = null) {
  if (!copied) return null
  const a = clone(copied)
  const renew = (x) => {
    x.id = newId(list.concat([a]))
    for (const k of ['trueActions', 'falseActions']) for (const y of x.params?.[k] ?? []) renew(y)
  }
  renew(a)
  a.captureGroup = groupOf(ref)
  a.captureRef = ref
  if ((a.actionType === 'assignLocalVar' || a.actionType === 'assignGlobalVar') && a.params?.varName != null) {
    a.params.varName = pasteVarName(a.params.varName, a.actionType === 'assignLocalVar')
  }
  let at = afterId ? list.findIndex((x) => x.id === afterId) : -1
  if (at < 0) at = list.map((x) => actionRef(x)).lastIndexOf(ref)
  if (at < 0) list.push(a)
  else list.splice(at + 1, 0, a)
  return a
}

// Moves every action of the group of ref R to group t.
export function reassignGroup(list, ref, t) {
  const n = integerPart(ref)
  if (t < 0 || n == null || n === t) return false
  for (const a of list) {
    const r = actionRef(a)
    if (integerPart(r) !== n) continue
    a.captureGroup = t
    const rest = r.split('.').slice(1)
    a.captureRef = [String(t), ...rest].join('.')
  }
  return true
}

// Positions at which the capturing groups of a pattern open.
export function groupOpenings(pattern) {
  const out = []
  const p = String(pattern ?? '')
  let depth = 0
  for (let i = 0; i < p.length; i++) {
    const c = p[i]
    if (c === '\\') {
      i++
      continue
    }
    if (c === '[') depth++
    else if (c === ']' && depth > 0) depth--
    else if (c === '(' && depth === 0) {
      const rest = p.slice(i + 1)
      if (/^\?(:|=|!|<=|<!)/.test(rest) || /^\?[imsUux-]*[):]/.test(rest)) continue
      out.push(i)
    }
  }
  return out
}

// The remap of a list after the pattern changed from `oldP` to `newP`:
// {list, notice: [level, summary, detail]} or null when nothing changes.
export function remapForPattern(list, oldP, newP) {
  if (oldP === newP || !list.length) return null
  const olds = groupOpenings(oldP)
  const news = groupOpenings(newP)
  if (olds.length === news.length) return null
  let pfx = 0
  while (pfx < oldP.length && pfx < newP.length && oldP[pfx] === newP[pfx]) pfx++
  const b = olds.filter((x) => x < pfx).length
  if (news.filter((x) => x < pfx).length !== b) {
    return { list, notice: ['warning', 'Capture group count changed',
      `Groups changed from ${olds.length} to ${news.length} but the shift is ambiguous — please verify action assignments manually. Right-click a group header to reassign.`] }
  }
  const d = news.length - olds.length
  const map = (g) => (g >= 1 && g <= olds.length ? (g <= b ? g : g + d) : g)
  const shift = (a) => {
    a.captureGroup = map(a.captureGroup)
    const r = actionRef(a)
    const n = integerPart(r)
    if (n != null && n >= 1 && n <= olds.length) a.captureRef = [String(map(n)), ...r.split('.').slice(1)].join('.')
    for (const k of ['trueActions', 'falseActions']) for (const x of a.params?.[k] ?? []) shift(x)
  }
  const out = []
  let removed = 0
  for (const a of clone(list)) {
    if (a.captureGroup >= 1 && a.captureGroup <= olds.length && map(a.captureGroup) < 1) {
      removed++
      continue
    }
    shift(a)
    out.push(a)
  }
  // A shift that moves no action (the old pattern had none of their groups) says nothing.
  if (!removed && JSON.stringify(out) === JSON.stringify(list)) return null
  if (removed) return { list: out, notice: ['warning', 'Capture groups remapped', `Action assignments updated. ${removed} action(s) removed because their capture group no longer exists.`] }
  return { list: out, notice: ['info', 'Capture groups auto-shifted', `Action assignments updated to match the new capture group positions (${olds.length} → ${news.length} groups).`] }
}
