// The Table Designer's model: column cards made from the definition texts,
// the catalogue of capture references a card can take, assigning, adding,
// moving and removing cards, and the texts written back.
import { splitList, readSortType, joinSortTypes, splitPrefix, hasSecondary } from './tableDefinition.js'

let cardSeq = 0
const card = (header = '', ref = '', sortType = 'string') => ({ id: ++cardSeq, header, ref, sortType })

// A designer state opened over the editor's table fields.
export function openDesigner(fields) {
  const headers = splitList(fields.headers)
  const refs = splitList(fields.refs)
  const types = splitList(fields.sortTypes)
  const n = Math.max(headers.length, refs.length, 1)
  const cards = Array.from({ length: n }, (_, i) => card(headers[i] ?? '', refs[i] ?? '', readSortType(types[i])))
  return { cards, selected: cards[0].id, range: { open: false, template: '', header: '', n: 32 } }
}

// The catalogue groups: {title, items: [{label, ref, hint, range?}]}.
// `names[k]` is the name of group k (index 0 the whole match); `scopes`
// holds the capture names of each extra pattern's scope letter (a, b, …)
// when the node has more than one pattern.
export function catalogue(names, actions, scopes = []) {
  const out = []
  const groups = []
  for (let k = 1; k < (names?.length ?? 0); k++) {
    const nm = names[k]
    groups.push({ label: `$${k}${nm ? ` (${nm})` : ''}`, ref: nm || String(k), hint: nm || `Group ${k}` })
  }
  if (groups.length) out.push({ title: 'Capture Groups', items: groups })
  if (scopes.length > 1) {
    const items = []
    scopes.forEach(({ letter, names: sn }) => {
      for (let k = 1; k < (sn?.length ?? 0); k++) {
        const ref = `${letter}.${sn[k] || k}`
        items.push({ label: `$${ref}`, ref, hint: sn[k] || ref })
      }
    })
    if (items.length) out.push({ title: 'Scoped Patterns (a/b/c…)', items })
  }
  for (const a of actions ?? []) {
    const g = a?.captureGroup ?? 0
    if (a?.actionType === 'duplicate') {
      const amount = a.params?.amount >= 1 ? a.params.amount : 1
      const items = []
      for (let n = 1; n <= amount; n++) items.push({ label: `$${g}.${n}`, ref: `${g}.${n}`, hint: `Group ${g} copy ${n}` })
      out.push({ title: `Duplicate $${g}`, items })
    } else if (a?.actionType === 'splitCapture') {
      const p = splitPrefix(a)
      const items = []
      if (hasSecondary(a)) {
        for (let e = 1; e <= 6; e++) {
          items.push({ label: `$${p}${e}.1`, ref: `${p}${e}.1`, hint: `Field ${e} Name` })
          items.push({ label: `$${p}${e}.2`, ref: `${p}${e}.2`, hint: `Field ${e} Value` })
        }
        out.push({ title: `Split $${g} secondary (${p}N.1/.2)`, items })
        out.push({ title: 'Sub-row Range (auto-expand all N)', items: [{
          label: `↕ [${p}1.1;${p}1.2 … ${p}N.1;${p}N.2]`, range: true,
          template: `[${p}1.1;${p}1.2 .. ${p}{N}.1;${p}{N}.2]`, header: '[Field Name;Field Value]',
        }] })
      } else {
        for (let e = 1; e <= 6; e++) items.push({ label: `$${p}${e}`, ref: `${p}${e}`, hint: `Field ${e}` })
        out.push({ title: `Split $${g} primary (${p}N)`, items })
      }
    }
  }
  return out
}

const selectedCard = (st) => st.cards.find((c) => c.id === st.selected) ?? null

function assignRef(st, ref, hint) {
  const c = selectedCard(st)
  if (c) {
    c.ref = ref
    if (!c.header) c.header = hint
  } else {
    const n = card(hint, ref, 'string')
    st.cards.push(n)
    st.selected = n.id
  }
}

// A click on a catalogue item.
export function clickItem(st, item) {
  if (item.range) {
    st.range = { open: true, template: item.template, header: item.header, n: st.range.n || 32 }
    return
  }
  assignRef(st, item.ref, item.hint)
}

export const rangeRef = (st) => st.range.template.split('{N}').join(String(Math.min(200, Math.max(1, Math.floor(st.range.n || 1)))))

export function assignRange(st) {
  assignRef(st, rangeRef(st), st.range.header)
  st.range.open = false
}

// A new empty card at `index` (the end when absent), selected.
export function addCard(st, index = st.cards.length) {
  const c = card()
  st.cards.splice(index, 0, c)
  st.selected = c.id
}

export function moveCard(st, index, by) {
  const j = index + by
  if (j < 0 || j >= st.cards.length) return
  const t = st.cards[index]
  st.cards[index] = st.cards[j]
  st.cards[j] = t
}

export function removeCard(st, index) {
  const [gone] = st.cards.splice(index, 1)
  if (gone?.id !== st.selected) return
  st.selected = (st.cards[index - 1] ?? st.cards[0])?.id ?? null
}

export const insertTitle = (c, i) => `Insert column after '${c.header || c.ref || i + 1}'`

// The texts the designer writes back (empty items stay and drop out when
// the texts are split again).
export function designerTexts(st) {
  return {
    headers: st.cards.map((c) => c.header).join('; '),
    refs: st.cards.map((c) => c.ref).join('; '),
    sortTypes: joinSortTypes(st.cards.map((c) => c.sortType)),
  }
}
