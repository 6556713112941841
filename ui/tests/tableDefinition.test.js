import { describe, it, expect } from 'vitest'
import { splitList, readSortType, loadTableFields, buildTableConfig, groupLists, splitRange, joinSortTypes, normaliseViewState, appendItem } from '../src/lib/tableDefinition.js'

describe('semicolon lists', () => {
  it.each([
    ['Time; Code; Message', ['Time', 'Code', 'Message']],
    ['Time; [fld1.1;fld1.2 .. fld3.1;fld3.2]; Code', ['Time', '[fld1.1;fld1.2 .. fld3.1;fld3.2]', 'Code']],
    [' ; a;; b ; ', ['a', 'b']],
    ['', []],
    ['[Field Name;Field Value]', ['[Field Name;Field Value]']],
  ])('%j splits into %j', (text, items) => {
    expect(splitList(text)).toEqual(items)
  })
})

describe('sort types', () => {
  it.each([
    ['HEX', 'hex'], [' Decimal ', 'decimal'], ['words', 'string'], ['', 'string'], ['scientific', 'scientific'],
  ])('%j reads as %j', (t, v) => expect(readSortType(t)).toBe(v))

  it('drops trailing string entries when joined', () => {
    expect(joinSortTypes(['string', 'hex', 'string'])).toBe('string; hex')
    expect(joinSortTypes(['string', 'string'])).toBe('')
  })
})

describe('building the table config', () => {
  it('refuses lists that do not pair up', () => {
    expect(buildTableConfig({ headers: 'Time; Code', refs: '1; 2; 3', sortTypes: '' })).toBeNull()
    expect(buildTableConfig({ headers: '', refs: '', sortTypes: '' })).toBeNull()
  })

  it('stores a sort type only where it is not string', () => {
    const c = buildTableConfig({ tableName: '  Errors ', headers: 'A; B; C', refs: '$1; $2; [x1 .. x3]', sortTypes: 'hex', subRows: true, viewState: null })
    expect(c).toEqual({
      tableName: 'Errors',
      columns: [{ header: 'A', captureRef: '$1', sortType: 'hex' }, { header: 'B', captureRef: '$2' }, { header: 'C', captureRef: '[x1 .. x3]' }],
      viewState: { sortDescending: false, columnFilters: {} },
      subRowMode: true,
    })
  })

  it('loads back what it built', () => {
    const config = { tableName: 'T', columns: [{ header: 'A', captureRef: '$1' }, { header: 'B', captureRef: '$2', sortType: 'hex' }, { header: 'C', captureRef: '$3', sortType: 'string' }],
      viewState: { sortColumn: 'B', sortDescending: true, columnFilters: { A: ['x'] }, columnPatternFilters: { B: { expression: '  a.* ' }, C: { expression: '  ' } } } }
    const f = loadTableFields(config)
    expect(f).toEqual({ tableName: 'T', headers: 'A; B; C', refs: '$1; $2; $3', sortTypes: 'string; hex', subRows: false,
      viewState: { sortColumn: 'B', sortDescending: true, columnFilters: { A: ['x'] }, columnPatternFilters: { B: { expression: 'a.*' } } } })
    expect(buildTableConfig(f).columns).toEqual([{ header: 'A', captureRef: '$1' }, { header: 'B', captureRef: '$2', sortType: 'hex' }, { header: 'C', captureRef: '$3' }])
    expect(loadTableFields(null)).toMatchObject({ headers: '', refs: '', sortTypes: '', subRows: false })
  })

  it('normalises a missing view state', () => {
    expect(normaliseViewState(undefined)).toEqual({ sortDescending: false, columnFilters: {} })
  })
})

describe('menu lists', () => {
  it('names groups by name or number', () => {
    expect(groupLists(['time', '', 'msg'])).toEqual({ headers: 'time; Group 2; msg', refs: '$1; $2; $3' })
    expect(groupLists([])).toEqual({ headers: '', refs: '' })
  })

  it.each([
    [[{ actionType: 'splitCapture', captureGroup: 2, params: { find: ',' } }], { refs: '[2.s1.1;2.s1.2 .. 2.s32.1;2.s32.2]', headers: '[Field Name;Field Value]' }],
    [[{ actionType: 'trim', params: {} }, { actionType: 'splitCapture', captureGroup: 1, params: { varName: ' fld ', find: '  ' } }], { refs: '[fld1 .. fld32]', headers: '[Field]' }],
    [[{ actionType: 'trim', params: {} }], null],
  ])('split range of %j', (actions, range) => expect(splitRange(actions)).toEqual(range))

  it('appends after a semicolon or sets an empty text', () => {
    expect(appendItem('', 'x')).toBe('x')
    expect(appendItem('a', 'x')).toBe('a; x')
  })
})
