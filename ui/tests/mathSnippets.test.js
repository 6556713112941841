import { describe, it, expect } from 'vitest'
import { snippetCatalogue, snippetText, insertAt, singleCaptureRef, basesAfterSnippet } from '../src/lib/mathSnippets.js'

const entry = (bigint, group, label) => snippetCatalogue(bigint).find((g) => g.label === group)?.items.find((i) => i.label === label)

describe('math snippets', () => {
  it('offers a catalogue per mode', () => {
    expect(snippetCatalogue(false).map((g) => g.label)).toEqual(['Capture Groups', 'Variables', 'Arithmetic', 'Functions', 'Constants', 'Hardware / Conversions'])
    expect(snippetCatalogue(true).map((g) => g.label)).toEqual(['Capture Groups', 'Hex / Binary Literals', 'Arithmetic', 'Bitwise', 'Functions', 'Bus Analysis'])
    const values = snippetCatalogue(false).flatMap((g) => g.items.map((i) => i.value))
    expect(new Set(values).size).toBe(values.length)
  })

  it.each([
    [false, 'Functions', 'sqrt(x)', 'sqrt($1)'],
    [false, 'Functions', 'atan2(y, x)', 'atan2($1, $2)'],
    [false, 'Functions', 'exp(x) = e^x', 'exp($1)'],
    [false, 'Arithmetic', 'Power (a^b)', ' ^ '],
    [false, 'Constants', 'E   ≈ 2.71828', 'E'],
    [false, 'Capture Groups', '$N — custom group number', '$'],
    [false, 'Hardware / Conversions', 'Clamp (min/max)', 'min(max($1, 0), 100)'],
    [true, 'Arithmetic', '** Power (a**b)', ' ** '],
    [true, 'Bitwise', '<< Left shift', ' << '],
    [true, 'Functions', 'not(x, bits) — bitwise NOT', 'not($1, 32)'],
    [true, 'Capture Groups', '$name — named group', '$'],
    [true, 'Bus Analysis', 'Concatenate two 32-bit', '($1 << 32) | $2'],
  ])('bigint %s: %s "%s" inserts %j', (bigint, group, label, text) => {
    const e = entry(bigint, group, label)
    expect(e?.text).toBe(text)
    expect(snippetText(bigint, e.value)).toBe(text)
  })

  it('has no trigonometry in BigInt mode', () => {
    expect(snippetCatalogue(true).flatMap((g) => g.items.map((i) => i.text)).some((t) => /sin|cos|PI/.test(t))).toBe(false)
    expect(snippetText(true, 'nope')).toBeNull()
  })

  it.each([
    ['at the cursor', '$1 $2', ' + ', 2, 2, '$1 +  $2', 5],
    ['over the selection', 'abs(x)', '$1', 4, 5, 'abs($1)', 6],
    ['over a selection made backwards', 'abs(x)', '$1', 5, 4, 'abs($1)', 6],
    ['at the end when the text area is out of reach', '$1', ' * ', null, null, '$1 * ', 5],
    ['positions past the end clamp', '$1', '()', 9, 12, '$1()', 4],
    ['into an empty expression', '', 'PI', 0, 0, 'PI', 2],
  ])('inserts %s', (_, expr, text, s, e, want, cursor) => {
    expect(insertAt(expr, text, s, e)).toEqual({ expression: want, cursor })
  })

  it.each([
    ['$1', '1'], ['$12', '12'], ['$2.3', '2.3'], ['$addr', 'addr'], ['$a.1', 'a.1'], ['$b.name.x', 'b.name.x'],
    ['$', null], [' + ', null], ['$1 + $2', null], ['abs($1)', null], ['%var%', null], ['$1.', null], ['PI', null],
  ])('reads %j as the capture reference %j', (text, ref) => {
    expect(singleCaptureRef(text)).toBe(ref)
  })

  it('adds a hex bases row for a single inserted reference unless the table has it', () => {
    const bases = [{ ref: '1', base: 'decimal' }]
    expect(basesAfterSnippet(bases, '$2')).toEqual([{ ref: '1', base: 'decimal' }, { ref: '2', base: 'hex' }])
    expect(basesAfterSnippet(bases, '$1')).toBe(bases)
    expect(basesAfterSnippet([{ ref: ' 1 ', base: 'binary' }], '$1')).toEqual([{ ref: ' 1 ', base: 'binary' }])
    expect(basesAfterSnippet(bases, 'abs($1)')).toBe(bases)
  })
})
