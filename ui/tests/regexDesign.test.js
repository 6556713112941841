// The designers' pure rules: escaping pasted text, proposals for a selected
// piece of a pattern, the menu texts, capture colours and the wrapped rows
// of the match canvas (with byte offsets of text outside ASCII).
import { describe, test, expect } from 'vitest'
import { escapeRegex, unescapeRegex, nameFrom, suggestionsFor, suggestionHeading, suggestionEntry, captureColour,
  byteToChar, matchRows } from '../src/lib/regexDesign.js'

test.each([
  ['1.2(3)', '1\\.2\\(3\\)'],
  ['a^b$c*d+e?f', 'a\\^b\\$c\\*d\\+e\\?f'],
  ['[x]{2}|y\\z', '\\[x\\]\\{2\\}\\|y\\\\z'],
  ['plain text - ok', 'plain text - ok'],
])('pasting %j escapes to %j and unescaping gives it back', (pasted, escaped) => {
  expect(escapeRegex(pasted)).toBe(escaped)
  expect(unescapeRegex(escaped)).toBe(pasted)
})

test.each([
  ['txn_id', 'txn_id'],
  ['  Foo-Bar.Baz ', 'foo_bar_baz'],
  ['---', 'val'],
  ['0a1b', 'v0a1b'],
])('group name from %j is %j', (text, name) => {
  expect(nameFrom(text)).toBe(name)
})

const patterns = (sel) => Object.fromEntries(suggestionsFor(sel).map((s) => [s.label, s.pattern]))

describe('proposals for a selection', () => {
  test('key=value with digits offers the named capture among four', () => {
    const list = suggestionsFor('txn_id=000001')
    expect(list.map((s) => s.label)).toEqual(['Key = named capture', 'Key = generic word capture', 'Key = any value', 'Literal exact'])
    expect(list[0].pattern).toBe('txn_id=(?P<txn_id>\\d+)')
  })

  test('key with a dotted hex value is named per segment', () => {
    const p = patterns('ver=1a.ff')
    expect(p['Key = hex dotted, named']).toBe('ver=(?P<ver1>[0-9a-fA-F]+)\\.(?P<ver2>[0-9a-fA-F]+)')
    expect(p['Key = dotted, named per segment']).toBe('ver=(?P<ver1>\\w+)\\.(?P<ver2>\\w+)')
    expect(p['Key = named capture']).toBe('ver=(?P<ver>[0-9a-fA-F]+)')
    expect(p['Literal exact']).toBe('ver=1a\\.ff')
  })

  test('a dotted number path names its digit parts n, n2, n3', () => {
    const p = patterns('1.2.3')
    expect(p['Named digit captures']).toBe('(?P<n>\\d+)\\.(?P<n2>\\d+)\\.(?P<n3>\\d+)')
    expect(p['Named segment captures']).toBe('(?P<n1>\\d+)\\.(?P<n2>\\d+)\\.(?P<n3>\\d+)')
    expect(p['Literal path']).toBe('1\\.2\\.3')
    expect(p['Hex segments, named']).toMatch(/^\(\?P<v1_2_31>/)
  })

  test('a path without digits offers neither generalisation', () => {
    const labels = suggestionsFor('com.example.app').map((s) => s.label)
    expect(labels).toEqual(['Literal path', 'Named segment captures', 'Whole path: single (\\w+) capture'])
  })

  test('letters-then-digits parts keep their prefix; repeated names are numbered', () => {
    const p = patterns('req12.req7.x')
    expect(p['Digits generalized (\\d+)']).toBe('req\\d+\\.req\\d+\\.x')
    expect(p['Named digit captures']).toBe('req(?P<req>\\d+)\\.req(?P<req2>\\d+)\\.x')
    expect(p['Named segment captures']).toBe('(?P<req>req\\d+)\\.(?P<req2>req\\d+)\\.(?P<x>x)')
  })

  test.each([
    ['3.14', 'Decimal: (\\d+\\.\\d+)', '(\\d+\\.\\d+)'],
    ['3.14', 'Named: v3_14 integer and fraction', '(?P<v3_14_int>\\d+)\\.(?P<v3_14_frac>\\d+)'],
    ['12345', 'Integer: (\\d+)', '(\\d+)'],
    ['12345', 'Literal exact', '12345'],
    ['deadbeef', 'Named hex: (?P<deadbeef>…)', '(?P<deadbeef>[0-9a-fA-F]+)'],
    ['worker42', 'Prefix+integer: worker(\\d+)', 'worker(\\d+)'],
    ['worker42', 'Named: worker(?P<worker>\\d+)', 'worker(?P<worker>\\d+)'],
    ['hello', 'Literal: (hello)', '(hello)'],
    ['\\[a b\\]', 'Named any: (?P<a_b>.+)', '(?P<a_b>.+)'],
    ['\\[a b\\]', 'Literal exact: \\[a b\\]…', '(\\[a b\\])'],
  ])('%j offers %j giving %j', (sel, label, pattern) => {
    expect(patterns(sel)[label]).toBe(pattern)
  })

  test('a blank selection offers nothing', () => {
    expect(suggestionsFor('  \\ ')).toEqual([])
  })
})

test('menu texts cut long selections and patterns', () => {
  expect(suggestionHeading('x'.repeat(30))).toBe(`Suggestions for: "${'x'.repeat(30)}"`)
  expect(suggestionHeading('x'.repeat(31))).toBe(`Suggestions for: "${'x'.repeat(29)}…"`)
  expect(suggestionEntry({ label: 'L', pattern: 'p'.repeat(55) })).toBe(`L  ·  ${'p'.repeat(55)}`)
  expect(suggestionEntry({ label: 'L', pattern: 'p'.repeat(56) })).toBe(`L  ·  ${'p'.repeat(54)}…`)
})

test.each([[0, 'rgba(100, 100, 100, 0.25)'], [1, '#E74C3C'], [12, '#C0392B'], [13, '#C0392B'], [40, '#C0392B']])(
  'group %i is drawn in %s', (g, colour) => expect(captureColour(g)).toBe(colour))

test('byte offsets map to character offsets', () => {
  const at = byteToChar('aé€😀b')
  expect([0, 1, 3, 6, 10, 11].map(at)).toEqual([0, 1, 2, 3, 5, 6])
})

test('rows wrap each line at the width; rows with a capture are taller', () => {
  const { rows, height } = matchRows('abcdefg\n\nxy', 3, [{ group: 0, start: 0, end: 11 }, { group: 1, start: 4, end: 5 }])
  expect(rows.map((r) => [r.text, r.start, r.end, r.top, r.height])).toEqual([
    ['abc', 0, 3, 8, 20], ['def', 3, 6, 28, 36], ['g', 6, 7, 64, 20], ['', 8, 8, 84, 20], ['xy', 9, 11, 104, 20],
  ])
  expect(height).toBe(132)
  const flat = matchRows('ab\ncd', 10, [], { lineFeeds: false })
  expect(flat.rows.map((r) => r.text)).toEqual(['ab\ncd'])
})
