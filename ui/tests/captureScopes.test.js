import { describe, it, expect } from 'vitest'
import { lookupCaptureNames, scopeEntries } from '../src/lib/captureScopes.js'
import { catalogue } from '../src/lib/tableDesigner.js'

// A lookup that names groups by the pattern's own "(?<n>…)" parts and fails on "(".
async function lookup(p) {
  if (p === '(') throw new Error('missing )')
  return [null, ...[...p.matchAll(/\((\?<(\w+)>)?/g)].map((m) => m[2] ?? null)]
}

describe('capture names per scope', () => {
  it.each([
    ['no extra patterns', '(?<host>\\w+)', [], { names: [null, 'host'], byScope: [] }],
    ['one list per pattern', '(?<host>\\w+)', ['(\\d+) (?<code>\\d+)'], { names: [null, 'host'], byScope: [[null, 'host'], [null, null, 'code']] }],
    ['a blank extra pattern is empty', '(a)', ['  ', '(?<x>b)'], { names: [null, null], byScope: [[null, null], [], [null, 'x']] }],
    ['a failing extra pattern is empty', '(a)', ['('], { names: [null, null], byScope: [[null, null], []] }],
    ['a failing primary pattern empties both', '(', ['(b)'], { names: [], byScope: [] }],
    ['no primary pattern', '', ['(b)'], { names: [], byScope: [] }],
  ])('%s', async (_, primary, extras, want) => {
    expect(await lookupCaptureNames(primary, extras, lookup)).toEqual(want)
  })

  it('gives the designer a "Scoped Patterns" group with every scope letter', async () => {
    const { names, byScope } = await lookupCaptureNames('(?<host>\\w+) (\\d+)', ['(?<code>\\d+)'], lookup)
    const groups = catalogue(names, [], scopeEntries(byScope))
    expect(groups.map((g) => g.title)).toEqual(['Capture Groups', 'Scoped Patterns (a/b/c…)'])
    expect(groups[1].items).toEqual([
      { label: '$a.host', ref: 'a.host', hint: 'host' },
      { label: '$a.2', ref: 'a.2', hint: 'a.2' },
      { label: '$b.code', ref: 'b.code', hint: 'code' },
    ])
    expect(catalogue(names, [], scopeEntries([])).map((g) => g.title)).toEqual(['Capture Groups'])
  })
})
