import { describe, it, expect } from 'vitest'
import { openDesigner, catalogue, clickItem, assignRange, addCard, moveCard, removeCard, designerTexts, insertTitle } from '../src/lib/tableDesigner.js'
import { splitList } from '../src/lib/tableDefinition.js'

const view = (st) => st.cards.map((c) => [c.header, c.ref, c.sortType])

describe('opening and writing back', () => {
  it('empty texts give one empty card and write back empty lists', () => {
    const st = openDesigner({ headers: '', refs: '', sortTypes: '' })
    expect(view(st)).toEqual([['', '', 'string']])
    expect(st.selected).toBe(st.cards[0].id)
    const t = designerTexts(st)
    expect([splitList(t.headers), splitList(t.refs), t.sortTypes]).toEqual([[], [], ''])
  })

  it('makes as many cards as the longer list', () => {
    const st = openDesigner({ headers: 'A; B', refs: '$1; $2; $3', sortTypes: 'x; HEX' })
    expect(view(st)).toEqual([['A', '$1', 'string'], ['B', '$2', 'hex'], ['', '$3', 'string']])
    expect(designerTexts(st)).toEqual({ headers: 'A; B; ', refs: '$1; $2; $3', sortTypes: 'string; hex' })
  })
})

describe('catalogue', () => {
  it('lists groups, duplicates and splits', () => {
    const cat = catalogue([null, 'time', null], [
      { actionType: 'duplicate', captureGroup: 2, params: { amount: 0 } },
      { actionType: 'splitCapture', captureGroup: 3, params: { varName: 'fld', find: '=' } },
      { actionType: 'splitCapture', captureGroup: 1, params: { find: '' } },
    ])
    expect(cat.map((g) => g.title)).toEqual(['Capture Groups', 'Duplicate $2', 'Split $3 secondary (fldN.1/.2)', 'Sub-row Range (auto-expand all N)', 'Split $1 primary (1.sN)'])
    expect(cat[0].items).toEqual([{ label: '$1 (time)', ref: 'time', hint: 'time' }, { label: '$2', ref: '2', hint: 'Group 2' }])
    expect(cat[1].items).toEqual([{ label: '$2.1', ref: '2.1', hint: 'Group 2 copy 1' }])
    expect(cat[2].items.slice(0, 2)).toEqual([{ label: '$fld1.1', ref: 'fld1.1', hint: 'Field 1 Name' }, { label: '$fld1.2', ref: 'fld1.2', hint: 'Field 1 Value' }])
    expect(cat[4].items[5]).toEqual({ label: '$1.s6', ref: '1.s6', hint: 'Field 6' })
    expect(catalogue([null], [])).toEqual([])
  })

  it('lists scoped patterns only with more than one pattern', () => {
    const scopes = [{ letter: 'a', names: [null, 'x'] }, { letter: 'b', names: [null, null] }]
    expect(catalogue([null, 'x'], [], scopes)[1].items).toEqual([{ label: '$a.x', ref: 'a.x', hint: 'x' }, { label: '$b.1', ref: 'b.1', hint: 'b.1' }])
    expect(catalogue([null, 'x'], [], scopes.slice(0, 1)).length).toBe(1)
  })
})

describe('assigning and editing cards', () => {
  it('assigns to the selected card, filling an empty header only', () => {
    const st = openDesigner({ headers: 'Kept', refs: '', sortTypes: '' })
    clickItem(st, { ref: '2', hint: 'Group 2' })
    expect(view(st)).toEqual([['Kept', '2', 'string']])
    st.selected = null
    clickItem(st, { ref: '3', hint: 'Group 3' })
    expect(view(st)).toEqual([['Kept', '2', 'string'], ['Group 3', '3', 'string']])
    expect(st.selected).toBe(st.cards[1].id)
  })

  it('assigns a range with its N', () => {
    const st = openDesigner({ headers: '', refs: '', sortTypes: '' })
    const range = catalogue([null, 'a'], [{ actionType: 'splitCapture', captureGroup: 1, params: { varName: 'fld', find: ',' } }]).at(-1).items[0]
    clickItem(st, range)
    expect(st.range.open).toBe(true)
    st.range.n = 12
    assignRange(st)
    expect(view(st)).toEqual([['[Field Name;Field Value]', '[fld1.1;fld1.2 .. fld12.1;fld12.2]', 'string']])
    expect(st.range.open).toBe(false)
  })

  it('adds, moves and removes cards', () => {
    const st = openDesigner({ headers: 'A; B; C', refs: '1; 2; 3', sortTypes: '' })
    addCard(st, 0)
    expect(st.cards.map((c) => c.header)).toEqual(['', 'A', 'B', 'C'])
    moveCard(st, 1, 1)
    moveCard(st, 3, 1)
    expect(st.cards.map((c) => c.header)).toEqual(['', 'B', 'A', 'C'])
    st.selected = st.cards[2].id
    removeCard(st, 2)
    expect(st.cards.find((c) => c.id === st.selected).header).toBe('B')
    removeCard(st, 0)
    removeCard(st, 0)
    removeCard(st, 0)
    expect(st.selected).toBeNull()
    expect(insertTitle({ header: '', ref: '$2' }, 1)).toBe("Insert column after '$2'")
  })
})
