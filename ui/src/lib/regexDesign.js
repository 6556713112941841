// Pure rules of the regex and replacement designers: escaping pasted text,
// pattern proposals for a selected piece of
// a pattern, and the wrapped rows the match canvas draws.

const SPECIAL = /[.^$*+?()[\]{}|\\]/g

// Pasted text as a literal: every regex metacharacter gets a "\".
export function escapeRegex(text) {
  return String(text).replace(SPECIAL, '\\$&')
}

// Every "\" followed by a character becomes that character.
export function unescapeRegex(text) {
  return String(text).replace(/\\([\s\S])/g, '$1')
}

// A capture-group name from any text: runs of other characters than ASCII
// letters and digits become "_", outer "_" go, lower case, "val" when
// empty. A name cannot begin with a digit, so such a name gets a "v" first.
export function nameFrom(text) {
  const n = String(text).replace(/[^A-Za-z0-9]/g, '_').replace(/^_+|_+$/g, '').toLowerCase()
  if (!n) return 'val'
  return /^\d/.test(n) ? `v${n}` : n
}

const HEX = /^[0-9a-fA-F]+$/
const DIGITS = /^\d+$/
const WORD = /^\w+$/
const LETTERS_DIGITS = /^([A-Za-z_]+)(\d+)$/

// Hands out group names inside one proposal: n, n2, n3, ...
function namer() {
  const used = new Map()
  return (base) => {
    const k = (used.get(base) ?? 0) + 1
    used.set(base, k)
    return k === 1 ? base : `${base}${k}`
  }
}

const s = (label, pattern) => ({ label, pattern })

function keyValue(t) {
  const m = /^([A-Za-z_][A-Za-z0-9_]*)=(.+)$/.exec(t)
  if (!m) return null
  const [, key, v] = m
  const k = nameFrom(key)
  const out = []
  const parts = v.split('.')
  if (parts.length >= 2) {
    const joined = (cls) => `${key}=` + parts.map((_, i) => `(?P<${k}${i + 1}>${cls})`).join('\\.')
    if (parts.every((p) => HEX.test(p))) out.push(s('Key = hex dotted, named', joined('[0-9a-fA-F]+')))
    out.push(s('Key = dotted, named per segment', joined('\\w+')))
  }
  const bare = v.replace(/\./g, '')
  const c = DIGITS.test(bare) ? '\\d+' : HEX.test(bare) ? '[0-9a-fA-F]+' : WORD.test(bare) ? '\\w+' : '.+'
  out.push(s('Key = named capture', `${key}=(?P<${k}>${c})`))
  out.push(s('Key = generic word capture', `${key}=(\\w+)`))
  out.push(s('Key = any value', `${key}=(.+)`))
  out.push(s('Literal exact', escapeRegex(t)))
  return out
}

function dottedPath(t) {
  const parts = t.split('.')
  if (parts.length < 2 || !parts.every((p) => WORD.test(p))) return null
  const literal = parts.map(escapeRegex).join('\\.')
  const out = [s('Literal path', literal)]
  const generalized = parts
    .map((p) => {
      if (DIGITS.test(p)) return '\\d+'
      const m = LETTERS_DIGITS.exec(p)
      return m ? `${escapeRegex(m[1])}\\d+` : escapeRegex(p)
    })
    .join('\\.')
  if (generalized !== literal) {
    out.push(s('Digits generalized (\\d+)', generalized))
    const name = namer()
    const named = parts
      .map((p) => {
        if (DIGITS.test(p)) return `(?P<${name('n')}>\\d+)`
        const m = LETTERS_DIGITS.exec(p)
        return m ? `${escapeRegex(m[1])}(?P<${name(nameFrom(m[1]))}>\\d+)` : escapeRegex(p)
      })
      .join('\\.')
    if (named !== generalized) out.push(s('Named digit captures', named))
  }
  const name = namer()
  let digit = 0
  const segments = parts
    .map((p) => {
      if (DIGITS.test(p)) return `(?P<n${++digit}>\\d+)`
      const m = LETTERS_DIGITS.exec(p)
      if (m) return `(?P<${name(nameFrom(m[1]))}>${escapeRegex(m[1])}\\d+)`
      return `(?P<${name(nameFrom(p))}>${escapeRegex(p)})`
    })
    .join('\\.')
  out.push(s('Named segment captures', segments))
  out.push(s('Whole path: single (\\w+) capture', '(\\w+(?:\\.\\w+)*)'))
  if (parts.every((p) => HEX.test(p))) {
    const nm = nameFrom(t)
    out.push(s('Hex segments, named', parts.map((_, i) => `(?P<${nm}${i + 1}>[0-9a-fA-F]+)`).join('\\.')))
  }
  return out
}

// Proposals for a selected piece of a pattern: the selection is unescaped
// and trimmed first; the first kind of text that fits gives the list.
export function suggestionsFor(selection) {
  const t = unescapeRegex(selection).trim()
  if (!t) return []
  const nm = nameFrom(t)
  const kv = keyValue(t)
  if (kv) return kv
  if (/^\d+\.\d+$/.test(t)) {
    return [
      s('Decimal: (\\d+\\.\\d+)', '(\\d+\\.\\d+)'),
      s('Int or decimal: (\\d+(?:\\.\\d+)?)', '(\\d+(?:\\.\\d+)?)'),
      s('Two captures: (\\d+)\\.(\\d+)', '(\\d+)\\.(\\d+)'),
      s(`Named: ${nm} integer and fraction`, `(?P<${nm}_int>\\d+)\\.(?P<${nm}_frac>\\d+)`),
      s('Word: (\\w+)', '(\\w+)'),
      s('Literal exact', escapeRegex(t)),
    ]
  }
  const path = dottedPath(t)
  if (path) return path
  if (DIGITS.test(t)) {
    return [s('Integer: (\\d+)', '(\\d+)'), s(`Named: (?P<${nm}>\\d+)`, `(?P<${nm}>\\d+)`), s('Word: (\\w+)', '(\\w+)'),
      s('Hex: ([0-9a-fA-F]+)', '([0-9a-fA-F]+)'), s('Literal exact', t)]
  }
  if (HEX.test(t) && /[a-fA-F]/.test(t)) {
    return [s('Hex: ([0-9a-fA-F]+)', '([0-9a-fA-F]+)'), s(`Named hex: (?P<${nm}>…)`, `(?P<${nm}>[0-9a-fA-F]+)`),
      s('Word: (\\w+)', '(\\w+)'), s('Literal exact', t)]
  }
  const ld = LETTERS_DIGITS.exec(t)
  if (ld) {
    const lit = escapeRegex(ld[1])
    const p = nameFrom(ld[1])
    return [s(`Prefix+integer: ${lit}(\\d+)`, `${lit}(\\d+)`), s(`Named: ${lit}(?P<${p}>\\d+)`, `${lit}(?P<${p}>\\d+)`),
      s(`Whole named: (?P<${p}>\\w+)`, `(?P<${p}>\\w+)`), s('Word: (\\w+)', '(\\w+)'), s('Literal exact', escapeRegex(t))]
  }
  if (WORD.test(t)) {
    return [s('Word: (\\w+)', '(\\w+)'), s(`Named: (?P<${nm}>\\w+)`, `(?P<${nm}>\\w+)`), s(`Literal: (${t})`, `(${escapeRegex(t)})`)]
  }
  return [s('Any text: (.+)', '(.+)'), s('Non-whitespace: (\\S+)', '(\\S+)'), s(`Named any: (?P<${nm}>.+)`, `(?P<${nm}>.+)`),
    s(`Literal exact: ${escapeRegex(t).slice(0, 30)}…`, `(${escapeRegex(t)})`)]
}

// Texts of the suggestion menu.
export const suggestionHeading = (sel) => `Suggestions for: "${sel.length > 30 ? `${sel.slice(0, 29)}…` : sel}"`
export const suggestionEntry = ({ label, pattern }) => `${label}  ·  ${pattern.length > 55 ? `${pattern.slice(0, 54)}…` : pattern}`

const COLOURS = ['rgba(100, 100, 100, 0.25)', '#E74C3C', '#3498DB', '#2ECC71', '#F39C12', '#9B59B6', '#1ABC9C', '#E67E22',
  '#2980B9', '#D35400', '#8E44AD', '#16A085', '#C0392B']
export const captureColour = (group) => COLOURS[Math.min(Math.max(0, group), 12)]

// The back end counts UTF-8 bytes; the canvases place characters (UTF-16
// units). Answers a function from a byte offset to a character offset.
export function byteToChar(text) {
  const map = []
  let bytes = 0
  for (let i = 0; i < text.length; i++) {
    map[bytes] = i
    const c = text.codePointAt(i)
    const len = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4
    for (let b = 1; b < len; b++) map[bytes + b] = i
    bytes += len
    if (c >= 0x10000) i++
  }
  map[bytes] = text.length
  return (b) => (b >= bytes ? text.length : b <= 0 ? 0 : map[b] ?? text.length)
}

// The example cut into rows of `width` characters (each line feed starts a
// new line and counts one offset); a row is 20 px, plus 16 px when a capture
// other than the whole match overlaps it. Answers the rows and the height.
export function matchRows(text, width, captures = [], { lineFeeds = true } = {}) {
  const rows = []
  let y = 8
  let offset = 0
  const lines = lineFeeds ? String(text).split('\n') : [String(text)]
  for (const line of lines) {
    for (let i = 0; i === 0 || i < line.length; i += width) {
      const start = offset + i
      const end = offset + Math.min(line.length, i + width)
      const labelled = captures.some((c) => c.group !== 0 && c.start < end && c.end > start)
      const h = 20 + (labelled ? 16 : 0)
      rows.push({ start, end, text: line.slice(i, i + width), top: y, height: h, labelled })
      y += h
    }
    offset += line.length + 1
  }
  return { rows, height: y + 8 }
}
