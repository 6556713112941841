// The forms of the action editor: which field groups each action type
// shows, the starting values read from an action's params, the params a
// form writes back (only the keys of its own groups), variable-name
// normalisation, the math block and the CRC values with their presets.

const B = ['baseIO']
export const formGroups = {
  foregroundColor: ['color'], backgroundColor: ['color'],
  prefix: ['text'], postfix: ['text'], replace: ['findReplace'], insert: ['text', 'direction', 'everyNth'], subStr: ['substring', 'direction'],
  toUpper: [], toLower: [], trim: ['text', 'trimDirection'], padLeft: ['text', 'amount'], padRight: ['text', 'amount'], split: ['splitFields'],
  lookup: ['lookupTable', 'lookupFallback'],
  dec2Hex: ['bitWidth'], dec2Bin: ['bitWidth'], hex2Dec: [], hex2Bin: ['bitWidth'], bin2Dec: [], bin2Hex: ['bitWidth'], oct2Dec: [], dec2Oct: [],
  hexToFloat: ['ieee754Width'], floatToHex: ['ieee754Width'],
  leftShift: ['amount', ...B, 'bitWidth'], rightShift: ['amount', ...B, 'bitWidth'],
  bitwiseAnd: ['maskText', ...B, 'bitWidth'], bitwiseOr: ['maskText', ...B, 'bitWidth'], bitwiseXor: ['maskText', ...B, 'bitWidth'], bitwiseNot: [...B, 'bitWidth'],
  bitField: [...B, 'bitRange'], signExtend: [...B, 'bitWidth'], popcount: [...B], swapEndian: [...B, 'swapEndianAmount'],
  abs: [...B], numberFormat: [...B, 'numberFormatOpts'], mathEquation: ['text', ...B, 'bitWidth'],
  timeDelta: [...B, 'signedToggle', 'runStateKey'], runningSum: [...B, 'runStateKey'], runningMin: [...B, 'runStateKey'], runningMax: [...B, 'runStateKey'],
  cyclesToTime: [...B, 'cyclesToTimeOpts'],
  crc: ['crcConfig'], parity: ['parityConfig'], mathExpr: ['mathExprConfig'], compareSelect: ['compareSelectConfig'],
  assignLocalVar: ['varName'], assignGlobalVar: ['varName'], duplicate: ['amount'], splitCapture: [], resetToMatch: [], macro: ['text'],
  conditional: ['conditional'],
}

export const helpLines = {
  foregroundColor: 'Sets the foreground (text) color for the capture group.',
  backgroundColor: 'Sets the background (highlight) color for the capture group.',
  prefix: 'Prepends the specified text to the capture group value.',
  postfix: 'Appends the specified text to the capture group value.',
  replace: 'Finds and replaces text within the capture group value.',
  insert: 'Inserts text at repeating positions within the value.',
  subStr: 'Extracts a substring from the capture group value.',
  toUpper: 'Converts the capture group text to UPPERCASE.',
  toLower: 'Converts the capture group text to lowercase.',
  trim: 'Strips characters from the start and/or end of the value.',
  padLeft: 'Pads the value to a fixed width by prepending a character.',
  padRight: 'Pads the value to a fixed width by appending a character.',
  split: 'Extracts the Nth field from a delimited string.',
  lookup: 'Maps the value through a user-defined key → value dictionary.',
  dec2Hex: 'Converts a decimal number to hexadecimal.',
  dec2Bin: 'Converts a decimal number to binary.',
  hex2Dec: 'Converts a hexadecimal number to decimal.',
  hex2Bin: 'Converts a hexadecimal number to binary.',
  bin2Dec: 'Converts a binary number to decimal.',
  bin2Hex: 'Converts a binary number to hexadecimal.',
  oct2Dec: 'Converts an octal number to decimal.',
  dec2Oct: 'Converts a decimal number to octal.',
  hexToFloat: 'Interprets a hexadecimal value as an IEEE 754 floating-point number.',
  floatToHex: 'Encodes a floating-point number as its IEEE 754 hex representation.',
  leftShift: 'Bit-shifts the value left by the specified amount.',
  rightShift: 'Bit-shifts the value right by the specified amount.',
  bitwiseAnd: 'Performs bitwise AND with a mask value.',
  bitwiseOr: 'Performs bitwise OR with a mask value.',
  bitwiseXor: 'Performs bitwise XOR (exclusive-or) with a mask value.',
  bitwiseNot: 'Performs bitwise NOT (invert) on the value.',
  bitField: 'Extracts a bit range from an integer value — the [hi:lo] operation',
  signExtend: "Interprets an N-bit value as a 2's complement signed integer.",
  popcount: 'Counts the number of set (1) bits in the value.',
  swapEndian: 'Reverses the byte order of an integer.',
  abs: 'Returns the absolute (non-negative) value.',
  numberFormat: 'Formats a numeric value for human readability.',
  mathEquation: 'Evaluates a math expression on the capture value.',
  timeDelta: "Computes the difference between each row's value and the previous row.",
  runningSum: 'Accumulates the sum of all values seen so far.',
  runningMin: 'Tracks the minimum value seen so far across all rows.',
  runningMax: 'Tracks the maximum value seen so far across all rows.',
  cyclesToTime: 'Converts a simulation cycle count to a human-readable time.',
  crc: 'Calculates a Cyclic Redundancy Check (CRC) over the capture-group value and outputs the checksum.',
  parity: 'Calculates the parity bit for the input bytes.',
  mathExpr: 'Evaluates an arithmetic expression over the captures and replaces the capture group with the result.',
  compareSelect: 'Compares two values and replaces the capture group with one of two constant strings depending on the result.',
  assignLocalVar: 'Stores the capture group value in a branch-local variable.',
  assignGlobalVar: 'Stores the capture group value in a file-scoped global variable.',
  duplicate: 'Creates N positional copies of this capture group.',
  resetToMatch: 'Resets the capture group text back to its original matched value, undoing the transformations before it.',
  macro: 'Executes a predefined action macro.',
  conditional: 'Tests a condition, then runs one list of actions when it is true and (optionally) another when it is false.',
}

export const swatches = {
  foregroundColor: ['#E74C3C', '#3498DB', '#2ECC71', '#F39C12', '#9B59B6', '#1ABC9C', '#E67E22', '#ECF0F1'],
  backgroundColor: ['#FFFFAA', '#AAFFAA', '#AADDFF', '#FFCCAA', '#DDAAFF', '#AAFFDD', '#FFAAAA', '#FFE0B2'],
}

export function textLabel(type) {
  return { mathEquation: 'Expression ($value or $x)', prefix: 'Prepend with', postfix: 'Append with', insert: 'Text to insert', macro: 'Macro name',
    trim: 'Characters to strip (empty = whitespace)', padLeft: 'Pad character', padRight: 'Pad character' }[type] ?? 'Text'
}
export const maskLabel = (type) => ({ bitwiseAnd: 'AND with', bitwiseOr: 'OR with', bitwiseXor: 'XOR with' }[type])
export function amountLabel(type) {
  return { leftShift: 'Shift amount', rightShift: 'Shift amount', duplicate: 'Duplicate count', padLeft: 'Target width', padRight: 'Target width' }[type] ?? 'Amount'
}

const orText = (v, d) => (typeof v === 'string' && v !== '' ? v : d)
const orNum = (v, d) => (typeof v === 'number' ? v : d)
const absent = (v, d) => (v === undefined || v === null ? d : v)

// Variable names as stored: "%g:name%" or "%l:name%", empty when none.
export function normaliseVarName(text, type) {
  let t = String(text ?? '').trim()
  if (!t) return ''
  if (t.length >= 3 && t.startsWith('%') && t.endsWith('%')) t = t.slice(1, -1).trim()
  if (/^[lg]:/i.test(t)) t = t.slice(2).trim()
  if (!t) return ''
  return type === 'assignGlobalVar' ? `%g:${t}%` : `%l:${t}%`
}

// CRC values
export const crcPresets = [
  ['CRC-8 (SMBUS)', 8, '07', '00', '00', 'none'], ['CRC-8/MAXIM (1-Wire)', 8, '31', '00', '00', 'both'],
  ['CRC-16/IBM (Modbus)', 16, '8005', '0000', '0000', 'both'], ['CRC-16/CCITT (X.25)', 16, '1021', 'FFFF', '0000', 'none'],
  ['CRC-16/KERMIT (BT)', 16, '1021', '0000', '0000', 'both'], ['CRC-32 (ZIP/PNG)', 32, '04C11DB7', 'FFFFFFFF', 'FFFFFFFF', 'both'],
  ['CRC-32C (iSCSI)', 32, '1EDC6F41', 'FFFFFFFF', 'FFFFFFFF', 'both'], ['─── Hardware Protocols ───'],
  ['PCIe 32-bit LCRC', 32, '04C11DB7', 'FFFFFFFF', 'FFFFFFFF', 'both'], ['PCIe 16-bit DLLP', 16, '1021', 'FFFF', '0000', 'both'],
  ['Ethernet FCS (802.3)', 32, '04C11DB7', 'FFFFFFFF', 'FFFFFFFF', 'both'], ['WiFi FCS (802.11)', 32, '04C11DB7', 'FFFFFFFF', 'FFFFFFFF', 'both'],
  ['USB CRC-16 (Data)', 16, '8005', 'FFFF', 'FFFF', 'both'], ['NVMe (CRC-32C)', 32, '1EDC6F41', 'FFFFFFFF', 'FFFFFFFF', 'both'],
  ['ARM CRC32', 32, '04C11DB7', 'FFFFFFFF', 'FFFFFFFF', 'both'], ['ARM CRC32C', 32, '1EDC6F41', 'FFFFFFFF', 'FFFFFFFF', 'both'],
  ['AMBA/AXI (CRC-32)', 32, '04C11DB7', 'FFFFFFFF', 'FFFFFFFF', 'both'],
].map(([name, width, poly, seed, xor, reflect]) => ({ name, width, poly, seed, xor, reflect, separator: width == null }))

export function normaliseHex(text, width) {
  const digits = String(text ?? '').replace(/^0x/i, '').replace(/[^0-9a-fA-F]/g, '')
  const v = digits ? BigInt('0x' + digits) & ((1n << BigInt(width)) - 1n) : 0n
  return v.toString(16).toUpperCase().padStart(Math.ceil(width / 4), '0')
}

export function matchPreset(c) {
  const p = crcPresets.find((x) => !x.separator && x.width === c.width && x.poly === String(c.poly).toUpperCase() && x.seed === String(c.seed).toUpperCase()
    && x.xor === String(c.xor).toUpperCase() && x.reflect === c.reflect)
  return p ? p.name : 'Custom'
}

export function choosePreset(c, name) {
  const p = crcPresets.find((x) => x.name === name && !x.separator)
  if (!p) return
  Object.assign(c, { width: p.width, poly: p.poly, seed: p.seed, xor: p.xor, reflect: p.reflect, preset: p.name })
}

export function setCrcWidth(c, width) {
  c.width = width
  c.poly = normaliseHex(c.poly, width)
  c.seed = normaliseHex(c.seed, width)
  c.xor = normaliseHex(c.xor, width)
  c.preset = 'Custom'
}

export function toggleCrcBit(c, exponent) {
  const v = BigInt('0x' + normaliseHex(c.poly, c.width)) ^ (1n << BigInt(exponent))
  c.poly = normaliseHex(v.toString(16), c.width)
  c.preset = 'Custom'
}

export function polynomialText(c) {
  const v = BigInt('0x' + normaliseHex(c.poly, c.width))
  const terms = [`x^${c.width}`]
  for (let e = c.width - 1; e >= 1; e--) if ((v >> BigInt(e)) & 1n) terms.push(`x^${e}`)
  if (v & 1n) terms.push('1')
  return terms.join(' + ')
}

// Capture references in an expression, in order of appearance, once each.
export function expressionRefs(text) {
  const out = []
  for (const m of String(text ?? '').matchAll(/\$(\d+(?:\.\d+)?|[A-Za-z_]\w*(?:\.\w+)*)/g)) if (!out.includes(m[1])) out.push(m[1])
  return out
}

function loadMath(p, type, ref) {
  return {
    expression: absent(p.text, type === 'conditional' ? `$${ref}` : '$1'),
    outputBase: absent(p.outputBase, 'decimal'),
    decimals: absent(p.amount, -1),
    padWidth: absent(p.bitWidth, 0),
    bigint: absent(p.bigintMode, false),
    bases: String(p.captureBases ?? '').split(';').map((s) => s.trim()).filter((s) => s.includes('='))
      .map((s) => ({ ref: s.slice(0, s.indexOf('=')).trim(), base: s.slice(s.indexOf('=') + 1).trim() })),
  }
}

function saveMath(m, out) {
  out.text = m.expression
  out.outputBase = m.outputBase
  if (m.decimals >= 0) out.amount = m.decimals
  if (m.padWidth > 0) out.bitWidth = m.padWidth
  if (m.bigint) out.bigintMode = true
  const rows = m.bases.filter((r) => String(r.ref ?? '').trim() !== '')
  if (rows.length) out.captureBases = rows.map((r) => `${String(r.ref).trim()}=${r.base}`).join(';')
}

// The form state of an action.
export function loadForm(action, ref = '1') {
  const type = action?.actionType
  const p = action?.params ?? {}
  const f = {
    color: orText(p.color, '#3B82F6'), text: orText(p.text, ''), amount: orNum(p.amount, type === 'duplicate' ? 1 : 8), varName: orText(p.varName, ''),
    find: orText(p.find, ''), replaceWith: orText(p.replaceWith, ''), start: orNum(p.start, 0), length: orNum(p.length, 10),
    inputBase: orText(p.inputBase, 'decimal'), outputBase: orText(p.outputBase, 'decimal'), bitWidth: orNum(p.bitWidth, -1),
    direction: orText(p.direction, 'left'), everyNth: orNum(p.everyNth, 3),
    conditionMode: orText(p.conditionMode, 'string'), conditionOperator: orText(p.conditionOperator, '=='), conditionValueSource: orText(p.conditionValueSource, 'literal'),
    conditionValue: orText(p.conditionValue, ''), conditionNumericFormat: orText(p.conditionNumericFormat, 'decimal'), conditionElseEnabled: !!p.conditionElseEnabled,
    lookupTable: orText(p.text, ''), fallback: orText(p.format, 'passthrough'), hiBit: orNum(p.amount, 7), loBit: orNum(p.start, 0),
    floatPrecision: orNum(p.bitWidth, 32), wordWidth: orNum(p.amount, 4), decimalPlaces: orNum(p.amount, -1), thousands: String(p.format ?? '').includes('thousands'),
    clockMhz: orText(p.text, '1000'), timeUnit: orText(p.format, 'ns'), absDelta: p.format === 'abs', stateKey: orText(p.varName, ''),
    help: false,
    math: loadMath(p, type, ref),
    trueActions: p.trueActions ?? [], falseActions: p.falseActions ?? [],
    cs: {
      lhs: p.lhsCaptureRef ? 'capture' : 'current', lhsRef: p.lhsCaptureRef || '1', mode: absent(p.conditionMode, 'string'), operator: absent(p.conditionOperator, '=='),
      rhs: p.conditionValueSource === 'capture' ? 'capture' : 'literal', literal: absent(p.conditionValue, ''), rhsRef: absent(p.rhsCaptureRef, '2'),
      numberFormat: absent(p.conditionNumericFormat, 'decimal'), then: absent(p.find, 'PASS'), else: absent(p.replaceWith, 'FAIL'),
    },
    parity: { kind: p.direction === 'odd' ? 'odd' : 'even', input: absent(p.inputBase, 'hex') },
  }
  if (type === 'trim') f.direction = orText(p.direction, 'left')
  if (type === 'crc') {
    const c = { width: orNum(p.bitWidth, 16), poly: orText(p.text, '1021').toUpperCase(), seed: orText(p.find, 'FFFF').toUpperCase(),
      xor: orText(p.replaceWith, '0000').toUpperCase(), reflect: orText(p.direction, 'none'), input: orText(p.inputBase, 'hex'), output: orText(p.outputBase, 'hex') }
    c.preset = matchPreset(c)
    f.crc = c
  }
  if (type === 'mathExpr') f.bitWidth = orNum(p.bitWidth, 0)
  return f
}

// The params a form writes.
export function saveForm(type, f) {
  const out = {}
  for (const g of formGroups[type] ?? []) {
    switch (g) {
      case 'color': out.color = f.color.startsWith('#') ? f.color : `#${f.color}`; break
      case 'text': case 'maskText': out.text = f.text; break
      case 'amount': out.amount = f.amount; break
      case 'varName': out.varName = normaliseVarName(f.varName, type); break
      case 'findReplace': out.find = f.find; out.replaceWith = f.replaceWith; break
      case 'substring': out.start = f.start; out.length = f.length; break
      case 'direction': case 'trimDirection': out.direction = f.direction; break
      case 'everyNth': out.everyNth = f.everyNth; break
      case 'baseIO': out.inputBase = f.inputBase; out.outputBase = f.outputBase; break
      case 'bitWidth': out.bitWidth = f.bitWidth; break
      case 'lookupTable': out.text = f.lookupTable; break
      case 'lookupFallback': out.format = f.fallback; out.replaceWith = f.replaceWith; break
      case 'splitFields': out.text = f.text; out.amount = f.amount; break
      case 'bitRange': out.amount = f.hiBit; out.start = f.loBit; break
      case 'ieee754Width': out.bitWidth = f.floatPrecision; break
      case 'swapEndianAmount': out.amount = f.wordWidth; break
      case 'numberFormatOpts': out.amount = f.decimalPlaces; out.format = f.thousands ? 'thousands' : ''; break
      case 'cyclesToTimeOpts': out.text = f.clockMhz; out.format = f.timeUnit; break
      case 'signedToggle': out.format = f.absDelta ? 'abs' : 'signed'; break
      case 'runStateKey': out.varName = f.stateKey; break
      case 'parityConfig': out.direction = f.parity.kind; out.inputBase = f.parity.input; break
      case 'mathExprConfig': saveMath(f.math, out); break
      case 'conditional':
        Object.assign(out, { conditionMode: f.conditionMode, conditionOperator: f.conditionOperator, conditionValueSource: f.conditionValueSource,
          conditionValue: f.conditionValue, conditionNumericFormat: f.conditionNumericFormat, conditionElseEnabled: f.conditionElseEnabled,
          trueActions: f.trueActions ?? [], falseActions: f.falseActions ?? [] })
        if (f.conditionMode === 'math') saveMath(f.math, out)
        break
      case 'compareSelectConfig': {
        const c = f.cs
        if (c.lhs === 'capture') out.lhsCaptureRef = String(c.lhsRef).trim()
        out.conditionMode = c.mode
        out.conditionOperator = c.operator
        out.conditionValueSource = c.rhs
        if (c.rhs === 'literal') out.conditionValue = c.literal
        else out.rhsCaptureRef = String(c.rhsRef).trim()
        if (['numeric', 'hex', 'binary'].includes(c.mode)) out.conditionNumericFormat = c.numberFormat
        out.find = c.then
        out.replaceWith = c.else
        break
      }
      case 'crcConfig': {
        const c = f.crc
        Object.assign(out, { bitWidth: c.width, text: normaliseHex(c.poly, c.width), find: normaliseHex(c.seed, c.width), replaceWith: normaliseHex(c.xor, c.width),
          direction: c.reflect, inputBase: c.input, outputBase: c.output })
        break
      }
    }
  }
  return out
}

// The operators offered by the If/Else form in a mode, and the mode
// change's effect on the chosen operator.
export function conditionOperators(mode) {
  if (mode === 'regex') return [{ value: '==', label: 'matches' }]
  if (mode === 'string') return ['==', '!='].map((v) => ({ value: v, label: v }))
  return ['==', '!=', '<', '>', '<=', '>='].map((v) => ({ value: v, label: v }))
}
export function operatorAfterModeChange(mode, op) {
  if (mode === 'regex') return '=='
  if (mode === 'string' && op !== '==' && op !== '!=') return '=='
  return op
}

// Whether the form shows the math block (and the wide dialog).
export const showsMath = (type, f) => type === 'mathExpr' || (type === 'conditional' && f.conditionMode === 'math')
export const canSave = (type, f) => !!type && (!['assignLocalVar', 'assignGlobalVar'].includes(type) || normaliseVarName(f.varName, type) !== '')

// The math block's output formats. In BigInt mode the result is a whole
// number; otherwise "decimal" writes a result with a fraction as a decimal
// fraction (3.5), so its label does not promise an integer there.
export function mathOutputFormats(bigint) {
  if (bigint) return [['decimal', 'Decimal integer (e.g. 42)'], ['hex', 'Hex (e.g. 2A)'], ['binary', 'Binary (e.g. 101010)']]
  return [['decimal', 'Decimal (e.g. 42 or 3.5)'], ['float', 'Float (e.g. 3.14)'], ['hex', 'Hex (e.g. 2A)'], ['binary', 'Binary (e.g. 101010)'],
    ['scientific', 'Scientific (e.g. 4.2e1)']]
}
