// The snippets the math block of the action editor offers (one catalogue for
// floating-point expressions, one for BigInt mode), their insertion at the
// cursor, and the capture-bases row a snippet of one capture reference adds.

const group = (label, items) => ({ label, items: items.map(([l, text]) => ({ label: l, text })) })
const fn1 = (names) => names.map((n) => [`${n}(x)`, `${n}($1)`])

const floatCatalogue = [
  group('Capture Groups', [['$1 — capture group 1', '$1'], ['$2 — capture group 2', '$2'], ['$3 — capture group 3', '$3'], ['$N — custom group number', '$']]),
  group('Variables', [['%var% — local/global variable', '%var%']]),
  group('Arithmetic', [['Add', ' + '], ['Subtract', ' - '], ['Multiply', ' * '], ['Divide', ' / '], ['Power (a^b)', ' ^ '], ['Modulo', ' % '],
    ['Negate', '-('], ['Parentheses', '()']]),
  group('Functions', [
    ...fn1(['abs', 'sqrt', 'floor', 'ceil', 'round', 'sign']),
    ['min(a, b)', 'min($1, $2)'], ['max(a, b)', 'max($1, $2)'],
    ...fn1(['sin', 'cos', 'tan', 'asin', 'acos', 'atan']),
    ['atan2(y, x)', 'atan2($1, $2)'], ['exp(x) = e^x', 'exp($1)'],
    ...fn1(['ln', 'log2', 'log10']),
  ]),
  group('Constants', [['PI  ≈ 3.14159', 'PI'], ['E   ≈ 2.71828', 'E'], ['TAU ≈ 6.28318', 'TAU']]),
  group('Hardware / Conversions', [['Degrees → radians', '$1 * PI / 180'], ['Radians → degrees', '$1 * 180 / PI'], ['× 1000', '$1 * 1000'],
    ['÷ 1000', '$1 / 1000'], ['Absolute difference', 'abs($1 - $2)'], ['Clamp (min/max)', 'min(max($1, 0), 100)']]),
]

const operator = (pairs) => pairs.map(([label, op]) => [label, ` ${op} `])
const bigintCatalogue = [
  group('Capture Groups', [['$1 — capture group 1', '$1'], ['$2 — capture group 2', '$2'], ['$3 — capture group 3', '$3'], ['$name — named group', '$']]),
  group('Hex / Binary Literals', [['0xFF — hex literal', '0xFF'], ['0b1010 — binary literal', '0b1010'], ['0o17 — octal literal', '0o17'], ['Parentheses', '()']]),
  group('Arithmetic', [
    ...operator([['+ Add', '+'], ['- Subtract', '-'], ['* Multiply', '*'], ['/ Divide (truncating)', '/'], ['% Modulo', '%'], ['** Power (a**b)', '**']]),
    ['Negate', '-('],
  ]),
  group('Bitwise', operator([['& AND', '&'], ['| OR', '|'], ['^ XOR', '^'], ['<< Left shift', '<<'], ['>> Right shift', '>>']])),
  group('Functions', [['abs(x)', 'abs($1)'], ['sqrt(x) — floor', 'sqrt($1)'], ['pow(base, exp)', 'pow($1, 2)'], ['min(a, b)', 'min($1, $2)'],
    ['max(a, b)', 'max($1, $2)'], ['gcd(a, b)', 'gcd($1, $2)'], ['not(x, bits) — bitwise NOT', 'not($1, 32)'], ['log2(x)', 'log2($1)']]),
  group('Bus Analysis', [
    ['Extract byte N', '($1 >> 0) & 0xFF'],
    ['Mask lower 32 bits', '$1 & 0xFFFFFFFF'],
    ['Swap 32-bit bytes', '(($1 & 0xFF) << 24) | (($1 >> 8 & 0xFF) << 16) | (($1 >> 16 & 0xFF) << 8) | ($1 >> 24 & 0xFF)'],
    ['Concatenate two 32-bit', '($1 << 32) | $2'],
    ['Check bit N is set', '($1 >> 0) & 1'],
    ['Absolute difference', 'max($1, $2) - min($1, $2)'],
  ]),
]

// The grouped catalogue for the drop-down; every entry has a `value` unique
// within it.
export function snippetCatalogue(bigint) {
  const cat = bigint ? bigintCatalogue : floatCatalogue
  return cat.map((g, gi) => ({ label: g.label, items: g.items.map((it, i) => ({ ...it, value: `${gi}:${i}` })) }))
}

export function snippetText(bigint, value) {
  for (const g of snippetCatalogue(bigint)) for (const it of g.items) if (it.value === value) return it.text
  return null
}

// The expression with `text` put in place of [start, end) (at the end when
// the positions are not known), and the cursor just after it.
export function insertAt(expression, text, start = null, end = null) {
  const e = String(expression ?? '')
  const known = Number.isInteger(start) && Number.isInteger(end)
  const s = known ? Math.max(0, Math.min(start, end, e.length)) : e.length
  const t = known ? Math.min(e.length, Math.max(start, end)) : e.length
  return { expression: e.slice(0, s) + text + e.slice(t), cursor: s + text.length }
}

// The reference when `text` is exactly one capture reference ("$" and a
// number, a number "." number, or a name with optional "." parts).
export function singleCaptureRef(text) {
  const m = /^\$(\d+(?:\.\d+)?|[A-Za-z_]\w*(?:\.\w+)*)$/.exec(String(text ?? ''))
  return m ? m[1] : null
}

// The bases table after inserting `text`: a single capture reference adds a
// row with the base hex unless the table has that ref.
export function basesAfterSnippet(bases, text) {
  const ref = singleCaptureRef(text)
  if (!ref || bases.some((b) => String(b.ref ?? '').trim() === ref)) return bases
  return [...bases, { ref, base: 'hex' }]
}
