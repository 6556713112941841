import { describe, it, expect } from 'vitest'
import { mathOutputFormats, formGroups, helpLines, loadForm, saveForm, normaliseVarName, normaliseHex, choosePreset, setCrcWidth, toggleCrcBit, polynomialText, expressionRefs,
  conditionOperators, operatorAfterModeChange, showsMath, canSave } from '../src/lib/actionForms.js'
import { catalogueGroups, typeLabel, actionLabel } from '../src/lib/actionCatalogue.js'

const fresh = (actionType, params = {}) => ({ id: 'x', captureGroup: 1, captureRef: '1', actionType, params })
const saved = (type, params = {}, edit = () => {}) => {
  const f = loadForm(fresh(type, params), '1')
  edit(f)
  return saveForm(type, f)
}
const bases = { inputBase: 'decimal', outputBase: 'decimal' }

// What a new action of every type writes when saved untouched.
const newActions = [
  ['foregroundColor', { color: '#3B82F6' }], ['backgroundColor', { color: '#3B82F6' }],
  ['prefix', { text: '' }], ['postfix', { text: '' }], ['replace', { find: '', replaceWith: '' }],
  ['insert', { text: '', direction: 'left', everyNth: 3 }], ['subStr', { start: 0, length: 10, direction: 'left' }],
  ['toUpper', {}], ['toLower', {}], ['trim', { text: '', direction: 'left' }],
  ['padLeft', { text: '', amount: 8 }], ['padRight', { text: '', amount: 8 }], ['split', { text: '', amount: 8 }],
  ['lookup', { text: '', format: 'passthrough', replaceWith: '' }],
  ['dec2Hex', { bitWidth: -1 }], ['dec2Bin', { bitWidth: -1 }], ['hex2Dec', {}], ['hex2Bin', { bitWidth: -1 }], ['bin2Dec', {}], ['bin2Hex', { bitWidth: -1 }],
  ['oct2Dec', {}], ['dec2Oct', {}], ['hexToFloat', { bitWidth: 32 }], ['floatToHex', { bitWidth: 32 }],
  ['leftShift', { amount: 8, ...bases, bitWidth: -1 }], ['rightShift', { amount: 8, ...bases, bitWidth: -1 }],
  ['bitwiseAnd', { text: '', ...bases, bitWidth: -1 }], ['bitwiseOr', { text: '', ...bases, bitWidth: -1 }], ['bitwiseXor', { text: '', ...bases, bitWidth: -1 }],
  ['bitwiseNot', { ...bases, bitWidth: -1 }], ['bitField', { ...bases, amount: 7, start: 0 }], ['signExtend', { ...bases, bitWidth: -1 }],
  ['popcount', { ...bases }], ['swapEndian', { ...bases, amount: 4 }], ['abs', { ...bases }], ['numberFormat', { ...bases, amount: -1, format: '' }],
  ['mathEquation', { text: '', ...bases, bitWidth: -1 }], ['timeDelta', { ...bases, format: 'signed', varName: '' }],
  ['runningSum', { ...bases, varName: '' }], ['runningMin', { ...bases, varName: '' }], ['runningMax', { ...bases, varName: '' }],
  ['cyclesToTime', { ...bases, text: '1000', format: 'ns' }],
  ['crc', { bitWidth: 16, text: '1021', find: 'FFFF', replaceWith: '0000', direction: 'none', inputBase: 'hex', outputBase: 'hex' }],
  ['parity', { direction: 'even', inputBase: 'hex' }], ['mathExpr', { text: '$1', outputBase: 'decimal' }],
  ['compareSelect', { conditionMode: 'string', conditionOperator: '==', conditionValueSource: 'literal', conditionValue: '', find: 'PASS', replaceWith: 'FAIL' }],
  ['assignLocalVar', { varName: '' }], ['assignGlobalVar', { varName: '' }], ['duplicate', { amount: 1 }], ['splitCapture', {}], ['resetToMatch', {}],
  ['macro', { text: '' }],
  ['conditional', { conditionMode: 'string', conditionOperator: '==', conditionValueSource: 'literal', conditionValue: '', conditionNumericFormat: 'decimal',
    conditionElseEnabled: false, trueActions: [], falseActions: [] }],
]

describe('the form of every type', () => {
  it('covers every type of the catalogue and no other', () => {
    const offered = catalogueGroups.flatMap(([, t]) => t.map(([type]) => type))
    const shownOnly = ['abs', 'numberFormat', 'mathEquation', 'timeDelta', 'runningSum', 'runningMin', 'runningMax', 'cyclesToTime', 'macro']
    expect(offered.length).toBe(44)
    expect(Object.keys(formGroups).sort()).toEqual([...offered, ...shownOnly].sort())
    expect(newActions.map(([t]) => t).sort()).toEqual(Object.keys(formGroups).sort())
  })

  it.each(newActions)('a new %s writes %j', (type, params) => {
    expect(saved(type)).toEqual(params)
  })

  it('every type but splitCapture has a help text', () => {
    expect(Object.keys(formGroups).filter((t) => !helpLines[t])).toEqual(['splitCapture'])
  })

  it('keeps stored values, a stored 0 included, and drops keys the type does not own', () => {
    expect(saved('leftShift', { amount: 0, inputBase: 'hex', outputBase: 'binary', bitWidth: 16, color: '#fff', varName: 'x' }))
      .toEqual({ amount: 0, inputBase: 'hex', outputBase: 'binary', bitWidth: 16 })
    expect(saved('prefix', { text: '' })).toEqual({ text: '' })
    expect(saved('foregroundColor', {}, (f) => (f.color = 'aabbcc'))).toEqual({ color: '#aabbcc' })
    expect(saved('numberFormat', { format: 'x thousands' })).toMatchObject({ format: 'thousands' })
    expect(saved('timeDelta', { format: 'abs' })).toMatchObject({ format: 'abs' })
    expect(saved('lookup', { text: '0=OK', format: 'literal', replaceWith: '(unknown)' })).toEqual({ text: '0=OK', format: 'literal', replaceWith: '(unknown)' })
  })
})

describe('variables', () => {
  it.each([
    ['  myVar ', 'assignGlobalVar', '%g:myVar%'], ['%l:x%', 'assignGlobalVar', '%g:x%'], ['G: name', 'assignLocalVar', '%l:name%'],
    ['%%', 'assignLocalVar', '%l:%%%'], ['%g:%', 'assignGlobalVar', ''], ['   ', 'assignLocalVar', ''],
  ])('%j as %s is %j', (text, type, want) => expect(normaliseVarName(text, type)).toBe(want))

  it('keeps Save disabled until a name is given', () => {
    const f = loadForm(fresh('assignGlobalVar'))
    expect(canSave('assignGlobalVar', f)).toBe(false)
    f.varName = 'count'
    expect(canSave('assignGlobalVar', f)).toBe(true)
    expect(saveForm('assignGlobalVar', f)).toEqual({ varName: '%g:count%' })
    expect(canSave('prefix', loadForm(fresh('prefix')))).toBe(true)
  })
})

describe('math, If/Else and Compare & Select', () => {
  it('a math expression writes only what is set', () => {
    expect(saved('mathExpr', { text: '$1*2', amount: 3, bitWidth: 8, bigintMode: true, captureBases: ' 1 = hex ; junk; a.1=binary' }))
      .toEqual({ text: '$1*2', outputBase: 'decimal', amount: 3, bitWidth: 8, bigintMode: true, captureBases: '1=hex;a.1=binary' })
    expect(saved('mathExpr', { text: '' })).toEqual({ text: '', outputBase: 'decimal' })
    expect(expressionRefs('$1 + $addr.x * $2.1 - $1')).toEqual(['1', 'addr.x', '2.1'])
  })

  it('an If/Else leaving the math mode drops the math keys and keeps its branches', () => {
    const branch = [fresh('toUpper')]
    const out = saved('conditional', { conditionMode: 'math', text: '$1+1', outputBase: 'hex', bigintMode: true, captureBases: '1=hex', trueActions: branch },
      (f) => (f.conditionMode = 'string'))
    expect(out).toEqual({ conditionMode: 'string', conditionOperator: '==', conditionValueSource: 'literal', conditionValue: '', conditionNumericFormat: 'decimal',
      conditionElseEnabled: false, trueActions: branch, falseActions: [] })
    const math = loadForm(fresh('conditional', { conditionMode: 'math' }), '2.1')
    expect(math.math.expression).toBe('$2.1')
    expect(showsMath('conditional', math)).toBe(true)
    expect(saveForm('conditional', math)).toMatchObject({ text: '$2.1', outputBase: 'decimal' })
  })

  it('offers operators by mode and resets them on a change of mode', () => {
    expect(conditionOperators('regex')).toEqual([{ value: '==', label: 'matches' }])
    expect(conditionOperators('string').map((o) => o.value)).toEqual(['==', '!='])
    expect(conditionOperators('numeric').length).toBe(6)
    expect([operatorAfterModeChange('string', '<='), operatorAfterModeChange('string', '!='), operatorAfterModeChange('regex', '!='), operatorAfterModeChange('math', '<')])
      .toEqual(['==', '!=', '==', '<'])
  })

  it('Compare & Select writes the sides it uses', () => {
    expect(saved('compareSelect', { lhsCaptureRef: ' 3 ', conditionValueSource: 'capture', rhsCaptureRef: '1.1 ', conditionMode: 'hex', conditionValue: 'x' }))
      .toEqual({ lhsCaptureRef: '3', conditionMode: 'hex', conditionOperator: '==', conditionValueSource: 'capture', rhsCaptureRef: '1.1',
        conditionNumericFormat: 'decimal', find: 'PASS', replaceWith: 'FAIL' })
    expect(saved('compareSelect', { find: '', replaceWith: '' })).toMatchObject({ find: '', replaceWith: '' })
  })
})

describe('CRC', () => {
  it('finds the first matching preset, follows a choice and a width change', () => {
    const f = loadForm(fresh('crc', { bitWidth: 32, text: '04c11db7', find: 'ffffffff', replaceWith: 'FFFFFFFF', direction: 'both' }))
    expect(f.crc.preset).toBe('CRC-32 (ZIP/PNG)')
    choosePreset(f.crc, 'ARM CRC32')
    expect(f.crc.preset).toBe('ARM CRC32')
    setCrcWidth(f.crc, 16)
    expect([f.crc.preset, f.crc.poly, f.crc.seed, f.crc.xor]).toEqual(['Custom', '1DB7', 'FFFF', 'FFFF'])
  })

  it('toggles bits and writes the polynomial out', () => {
    const c = loadForm(fresh('crc')).crc
    expect(polynomialText(c)).toBe('x^16 + x^12 + x^5 + 1')
    toggleCrcBit(c, 0)
    expect([c.poly, polynomialText(c)]).toEqual(['1020', 'x^16 + x^12 + x^5'])
    expect([normaliseHex('0xZZ1ff', 8), normaliseHex('', 16), normaliseHex('123', 4)]).toEqual(['FF', '0000', '3'])
  })
})

describe('labels', () => {
  it.each([
    [fresh('prefix', { text: 'id=' }), 'Prefix: "id="'],
    [fresh('foregroundColor', { color: '#E74C3C' }), 'F-Color: #E74C3C'],
    [fresh('duplicate', { amount: 2 }), 'Duplicate: 2'],
    [fresh('toUpper'), 'ToUpper'],
    [fresh('conditional', {}), 'If/Else: [string] value == ""'],
    [fresh('conditional', { conditionMode: 'math', text: '$1*2', conditionOperator: '>', conditionValue: '10', outputBase: 'hex' }), 'If/Else: [math] ($1*2) > "10" (hex)'],
    [{ ...fresh('splitCapture', { text: ',' }), captureRef: '2', captureGroup: 2 }, 'Split into sub-groups: split on "," → $2.s1, …'],
    [fresh('splitCapture', { varName: 'fld', find: ':' }), 'Split into sub-groups: split on " " → fld1, fld1.1, … (secondary: ":")'],
    [fresh('oddType'), 'oddType'],
  ])('%j reads %j', (a, label) => expect(actionLabel(a)).toBe(label))

  it('labels types not offered for adding', () => {
    expect([typeLabel('cyclesToTime'), typeLabel('runningMax')]).toEqual(['Cycles→Time', 'RunMax'])
  })
})

describe('capture options of the math forms', () => {
  it('lists numbers first, then names, each once', async () => {
    const { captureGroupOptions } = await import('../src/lib/actionCatalogue.js')
    const node = { captureMaxText: { 0: 'x', 10: 'a', 2: 'b', time: 'c' } }
    expect(captureGroupOptions(node, '(?<time>\\d+)(?<=x)(?P<addr>\\w)', ['(?<id>.)']).map((o) => o.label)).toEqual(['$2', '$10', '$addr', '$b.id', '$time'])
  })
})

describe('math output formats', () => {
  // Without BigInt the decimal output of 7 / 2 is 3.5 (the back end writes a
  // fraction when there is one), so only BigInt mode promises an integer.
  it.each([
    [true, ['decimal', 'hex', 'binary'], 'Decimal integer (e.g. 42)'],
    [false, ['decimal', 'float', 'hex', 'binary', 'scientific'], 'Decimal (e.g. 42 or 3.5)'],
  ])('BigInt %s', (bigint, values, decimalLabel) => {
    const formats = mathOutputFormats(bigint)
    expect(formats.map(([v]) => v)).toEqual(values)
    expect(formats[0][1]).toBe(decimalLabel)
  })
})
