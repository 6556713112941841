// Tables of the interface's pure rules: node labels and icons, capture
// values, gutter width and display width, line bounds, completion texts.
import { describe, test, expect } from 'vitest'
import { nodeLabel, nodeIcon } from '../src/lib/nodeRules.js'
import { captureValue } from '../src/lib/captureValue.js'
import { gutterDigits, gutterWidth, textWidth, wrapLine, indexOfColumn } from '../src/lib/displayWidth.js'
import { parseLineBound, nonBlank, expandMacros, loadWorking } from '../src/lib/nodeEditing.js'
import { runCompletionText, runStatsText, shownRunStats } from '../src/lib/runText.js'
import { formatSize, sessionName, withFilterExtension, grouped } from '../src/lib/format.js'
import { rowShowingRecent } from '../src/lib/openRow.js'
import { isColour } from '../src/lib/colour.js'

const n = (o) => ({ id: 'node_5', enabled: true, state: 'pending', resultCount: 0, ...o })

describe('node labels', () => {
  test.each([
    [{ id: 'root' }, { rootFileName: 'app.log' }, 'Entire File - app.log'],
    [{ id: 'root' }, { showNodeIds: true }, 'Entire File'],
    [n({ summary: 'Errors', resultCount: 120, resultsOnDisk: true, mcpCreated: true }), {}, 'Errors (120) 💾 🤖'],
    [n({ summary: 'Errors', resultCount: 120, resultsOnDisk: true, mcpCreated: true }), { showNodeIds: true }, 'Errors (120) 💾 🤖 [node_5]'],
    [n({ summary: '', searchPattern: 'ERROR' }), {}, 'ERROR'],
    [n({ summary: '', searchPattern: '' }), {}, '<<Empty>>'],
  ])('%o %o', (node, opts, want) => expect(nodeLabel(node, opts)).toBe(want))
})

describe('node icons', () => {
  test.each([
    [{ id: 'root', enabled: false }, 'pi pi-file'],
    [n({ nodeKind: 'graph', enabled: false }), 'pi pi-chart-line'],
    [n({ nodeKind: 'report' }), 'pi pi-book'],
    [n({ nodeKind: 'reportTemplate' }), 'pi pi-file-edit'],
    [n({ nodeKind: 'reportGenerated' }), 'pi pi-file-pdf'],
    [n({ nodeKind: 'llmHistory' }), 'pi pi-comments'],
    [n({ enabled: false, state: 'success' }), 'pi pi-ban'],
    [n({ state: 'success' }), 'pi pi-check-circle'],
    [n({ state: 'error' }), 'pi pi-exclamation-triangle'],
    [n({ state: 'running' }), 'pi pi-spin pi-spinner'],
    [n({ state: 'noResults' }), 'pi pi-minus-circle'],
    [n({ state: 'stale' }), 'pi pi-history'],
    [n({ state: 'pending' }), 'pi pi-circle'],
  ])('%o', (node, want) => expect(nodeIcon(node)).toBe(want))
})

describe('capture value', () => {
  const row = {
    displayText: 'shown text',
    captures: ['whole', 'g1', '', 'g3'],
    scopedCaptures: { ip: '10.0.0.1', 'a.port': 'wrong', port: '8080', 'b.host': 'db', '1.2': 'dup', empty: '' },
  }
  test.each([
    ['', ''],
    ['   ', ''],
    ['0', 'shown text'],
    ['$0', 'shown text'],
    ['1', 'g1'],
    ['$3', 'g3'],
    ['2', ''],
    ['9', ''],
    ['ip', '10.0.0.1'],
    ['$ip', '10.0.0.1'],
    ['a.port', '8080'],
    ['a.1', 'g1'],
    ['a.nope', ''],
    ['b.host', 'db'],
    ['b.1', ''],
    ['1.2', 'dup'],
    ['3.1', ''],
    ['empty', ''],
    ['unknown', ''],
    ['[2, ip]', '10.0.0.1'],
    ['[ , 2, $3, ip]', 'g3'],
    ['[2, nope]', ''],
  ])('%j', (ref, want) => expect(captureValue(row, ref)).toBe(want))
})

describe('gutter', () => {
  test.each([
    [0, 5],
    [9999, 5],
    [10000, 6],
    [100000, 7],
    [12345678, 9],
  ])('%i lines give %i digit cells', (lines, digits) => expect(gutterDigits(lines)).toBe(digits))
  test('width is digits times the character width plus 20, none without numbers', () => {
    expect(gutterWidth(100000, 8)).toBe(7 * 8 + 20)
    expect(gutterWidth(100000, 8, false)).toBe(0)
  })
})

describe('display width and wrap', () => {
  test.each([
    ['abc', 3],
    ['日本語', 6],
    ['e\u0301', 1],
    ['a\u200bb', 2],
    ['😀x', 3],
  ])('%j is %i columns', (text, w) => expect(textWidth(text)).toBe(w))
  test('index of a column counts wide characters twice', () => {
    expect(indexOfColumn('日本語', 3)).toBe(1)
    expect(indexOfColumn('日本語', 4)).toBe(2)
    expect(indexOfColumn('ab', 9)).toBe(2)
  })
  test('a line without break characters wraps exactly at the width', () => {
    const subs = wrapLine('abcdefghijklmnopqrstuvwxy', 0, 10)
    expect(subs.map((s) => s.text)).toEqual(['abcdefghij', 'klmnopqrst', 'uvwxy'])
    expect(subs.map((s) => [s.startIdx, s.endIdx])).toEqual([[0, 10], [10, 20], [20, 25]])
  })
  test('a space in the second half of a sub-line ends it after the space', () => {
    expect(wrapLine('abcdefg hijklmnop', 0, 10).map((s) => s.text)).toEqual(['abcdefg ', 'hijklmnop'])
  })
  test('a space in the first half is not a break', () => {
    expect(wrapLine('ab cdefghijklmnop', 0, 10).map((s) => s.text)).toEqual(['ab cdefghi', 'jklmnop'])
  })
  test('wide characters take two columns of the width', () => {
    expect(wrapLine('日本語日本語', 0, 10).map((s) => s.text)).toEqual(['日本語日本', '語'])
  })
})

describe('node editor values', () => {
  test.each([
    ['12abc', 12],
    ['  -3', -3],
    ['+7', 7],
    ['abc', null],
    ['', null],
    ['   ', null],
  ])('line bound %j is %j', (text, want) => expect(parseLineBound(text)).toBe(want))
  test('blank extra patterns are left out', () => expect(nonBlank(['x', ' ', '', 'y'])).toEqual(['x', 'y']))
  test('macros expand in passes until nothing changes', () => {
    expect(expandMacros('${ip}:${port}', { ip: '${octet}\\.${octet}', octet: '\\d+', port: '\\d+' })).toBe('\\d+\\.\\d+:\\d+')
    expect(expandMacros('${loop}', { loop: '${loop}x' })).toBe('${loop}' + 'x'.repeat(10))
  })
  test('a range of two nulls and a window without a start token load as no block', () => {
    const w = loadWorking({ range: { startLine: null, endLine: null }, window: { startToken: '' }, context: { linesBefore: 0, linesAfter: 0 } })
    expect([w.range, w.window, w.context]).toEqual([null, null, null])
    const v = loadWorking({ range: { startLine: 5, endLine: null }, window: { startToken: 'BEGIN' } })
    expect(v.range).toEqual({ start: '5', end: '' })
    expect(v.window).toEqual({ startToken: 'BEGIN', endToken: '', linesBeforeStart: null, linesAfterEnd: null })
  })
})

describe('texts', () => {
  const base = { totalResults: 5, regexOps: 7, actionOps: 2, elapsedMs: 1499 }
  test.each([
    [{}, '5 results, 7 regex ops, 2 actions, 1s elapsed'],
    [{ reportsGenerated: 1, reportsFailed: 0 }, '5 results, 7 regex ops, 2 actions, 1s elapsed, 1 report'],
    [{ reportsGenerated: 0, reportsFailed: 2 }, '5 results, 7 regex ops, 2 actions, 1s elapsed, 2 report failures'],
    [{ reportsGenerated: 3, reportsFailed: 1 }, '5 results, 7 regex ops, 2 actions, 1s elapsed, 3 reports, 1 failed'],
  ])('run completion %o', (extra, want) => expect(runCompletionText({ ...base, ...extra })).toBe(want))
  test.each([
    [{ reportsGenerated: 1, reportsFailed: 0 }, '5 results | 7 regex ops | 2 actions | 1499ms | 1 report'],
    [{ reportsGenerated: 2, reportsFailed: 1, cancelled: true }, '5 results | 7 regex ops | 2 actions | 1499ms | 2 reports (1 failed) | CANCELLED'],
  ])('status bar after a run %o', (extra, want) => expect(runStatsText({ ...base, ...extra })).toBe(want))
  test.each([
    [-1, '?'],
    [NaN, '?'],
    [1023, '1023 B'],
    [1024, '1.00 KB'],
    [15 * 1024, '15.0 KB'],
    [150 * 1024 * 1024, '150 MB'],
  ])('size %s', (b, want) => expect(formatSize(b)).toBe(want))
  test.each([
    [null, 'unsaved'],
    ['  ', 'unsaved'],
    ['/x/Alpha.TVFILTER', 'Alpha'],
    ['C:\\x\\b.tvsession', 'b'],
  ])('session name of %j', (p, want) => expect(sessionName(p)).toBe(want))
  test.each([
    ['/x/report', '/x/report.tvfilter'],
    ['/x/A.TVSESSION', '/x/A.TVSESSION'],
    ['/x/a.txt', '/x/a.txt.tvfilter'],
  ])('filter extension of %j', (p, want) => expect(withFilterExtension(p)).toBe(want))
  test.each([
    ['#abc', true],
    ['#abcd1234', true],
    ['#abcde', false],
    ['rgb(1, 2, 3)', true],
    ['rgb(1,2,3);x', false],
    ['rgb(calc(1))', false],
    ['red', true],
    ['url(x)', false],
    [12, false],
  ])('colour %j', (v, want) => expect(isColour(v, (x) => x === 'red')).toBe(want))
})

import { lineSpans, linesHtml, htmlDocument, selectedParts } from '../src/lib/htmlExport.js'

describe('lines as HTML', () => {
  const ok = (c) => /^#[0-9a-f]{6}$/i.test(c)
  test('decorations become styled spans, text outside plain spans, all escaped', () => {
    expect(lineSpans('a<b>"c"&d', [{ start: 1, end: 4, fgColor: '#ff0000', underline: true }, { start: 5, end: 99, bgColor: 'x;y' }], ok)).toBe(
      '<span>a</span><span style="color: #ff0000; text-decoration: underline">&lt;b&gt;</span><span>&quot;</span><span style="">c&quot;&amp;d</span>',
    )
  })
  test('decorations are sorted by start and may not overlap the text drawn before', () => {
    expect(lineSpans('abcdef', [{ start: 3, end: 5, fgColor: '#00ff00' }, { start: 0, end: 4, fgColor: '#0000ff' }], ok)).toBe(
      '<span style="color: #0000ff">abcd</span><span style="color: #00ff00">e</span><span>f</span>',
    )
  })
  test('one line in a plain pre, several in divs of a wrapping pre, inside a document', () => {
    expect(linesHtml([{ text: "it's", decorations: [] }], ok)).toBe('<pre style="font-family: monospace;"><span>it&#39;s</span></pre>')
    expect(linesHtml([{ text: 'a' }, { text: 'b' }], ok)).toBe('<pre style="font-family: monospace; white-space: pre-wrap;"><div><span>a</span></div>\n<div><span>b</span></div></pre>')
    expect(htmlDocument('A & B', 'x')).toBe('<!doctype html>\n<html><head><meta charset="utf-8"><title>A &amp; B</title></head><body>x</body></html>')
  })
  test('the selected part of lines keeps its decorations, shifted', () => {
    const got = selectedParts([{ text: 'abcdef', decorations: [{ start: 1, end: 4, fgColor: 'red' }] }, { text: 'ghij', decorations: [] }], { start: { line: 7, char: 2 }, end: { line: 8, char: 2 } })
    expect(got).toEqual([{ text: 'cdef', decorations: [{ start: 0, end: 2, fgColor: 'red' }] }, { text: 'gh', decorations: [] }])
  })
})

test.each([
  [0, '0'],
  [999, '999'],
  [1000, '1,000'],
  [7852000, '7,852,000'],
  [1234567.5, '1,234,567.5'],
  [-12345, '-12,345'],
  [null, '0'],
  [undefined, '0'],
  [NaN, '?'],
  [Infinity, '?'],
  [1e21, '1e+21'],
])('the count %s is shown as %s', (n, want) => expect(grouped(n)).toBe(want))

test.each([
  ['the same log without a filter', { logPath: '/logs/a.log', sessionPath: null }, 'w1'],
  ['the same log written otherwise', { logPath: ' \\logs\\a.log/ ', sessionPath: null }, 'w1'],
  ['the same log and filter', { logPath: '/logs/a.log', sessionPath: '/f/a.tvfilter' }, 'w1'],
  ['the same log with another filter', { logPath: '/logs/a.log', sessionPath: '/f/other.tvfilter' }, null],
  ['a log shown only by a placeholder row', { logPath: '/logs/gone.log', sessionPath: null }, null],
  ['a log of no row', { logPath: '/logs/b.log', sessionPath: null }, null],
  ['a command that names the path', { logPath: 'tail /logs/a.log', sessionPath: null }, null],
])('a recent item of %s switches to row %s', (_, item, want) => {
  const rows = [
    { workspaceId: 'w0', sourceType: 'command', sourcePath: 'tail /logs/a.log', status: 'ready', sessionPath: null },
    { workspaceId: 'w1', sourceType: 'file', sourcePath: '/logs/a.log', metadata: { filePath: '/logs/a.log' }, status: 'ready', sessionPath: '/f/a.tvfilter' },
    { workspaceId: 'w2', sourceType: 'file', sourcePath: '/logs/gone.log', metadata: { filePath: '/logs/gone.log' }, status: 'missingFile', sessionPath: null },
  ]
  expect(rowShowingRecent(rows, { kind: 'logSession', ...item })?.workspaceId ?? null).toBe(want)
})

test.each([
  ['a cancelled run from the root', { cancelled: true, totalResults: 0 }, 'root', 1050000 + 7 + 3],
  ['a cancelled run from a node', { cancelled: true, totalResults: 0 }, 'node_2', 7 + 3],
  ['a cancelled run that counted more', { cancelled: true, totalResults: 2000000 }, 'root', 2000000],
  ['a finished run', { cancelled: false, totalResults: 5 }, 'root', 5],
])('the status bar after %s shows the rows kept', (_, stats, start, want) => {
  const tree = [
    { id: 'root', parentId: null, resultCount: 0 },
    { id: 'node_1', parentId: 'root', resultCount: 1050000 },
    { id: 'node_2', parentId: 'root', resultCount: 7 },
    { id: 'node_3', parentId: 'node_2', resultCount: 3 },
  ]
  const shown = shownRunStats({ regexOps: 1, actionOps: 0, elapsedMs: 9, ...stats }, tree, start)
  expect(shown.totalResults).toBe(want)
  expect(runStatsText(shown).startsWith(`${want} results | `)).toBe(true)
})
