// The template editor's text styles and the auto-save path builder: the
// style patches of the toolbar's font, size and colour controls on the
// selected text (tokens included) as they are stored, what the toolbar reads
// back from the caret, and the path builder's menu entries and preview.
import { test, expect, describe } from 'vitest'
import { createHeadlessEditor } from '@lexical/headless'
import { $getRoot, $createRangeSelection, $setSelection, $isTextNode } from 'lexical'
import { REPORT_EDITOR_NODES, registerReportTokens } from '../src/lib/reportEditorNodes.js'
import { loadTemplate, editorStateJson } from '../src/lib/templateDoc.js'
import {
  fontSizeValue, cssColour, stylePatch, $applyTextStyle, $caretStyle, FONT_FAMILIES, DEFAULT_FONT_FAMILY, SWATCHES,
} from '../src/lib/editorStyle.js'
import { bareVariableName, variableEntry, fileSafe, previewAutosavePath, globalVarTag, AUTOSAVE_TAGS } from '../src/lib/autosavePath.js'

const text = (t, style = '') => ({ type: 'text', version: 1, detail: 0, format: 0, mode: 'normal', style, text: t })
const para = (children, format = '') => ({ type: 'paragraph', version: 1, direction: null, format, indent: 0, textFormat: 0, textStyle: '', children })
const doc = (...children) => JSON.stringify({ root: { type: 'root', version: 1, direction: null, format: '', indent: 0, children } })

function editorWith(json) {
  const e = createHeadlessEditor({ namespace: 'report-template', nodes: REPORT_EDITOR_NODES, onError: (err) => { throw err } })
  registerReportTokens(e)
  loadTemplate(e, json)
  return e
}
// Selects characters [from, to) of the document's text (first paragraph).
function $selectChars(from, to) {
  const nodes = $getRoot().getFirstChild().getChildren().filter($isTextNode)
  const at = (offset) => {
    let rest = offset
    for (const n of nodes) {
      const len = n.getTextContentSize()
      if (rest <= len) return [n.getKey(), rest]
      rest -= len
    }
    const last = nodes[nodes.length - 1]
    return [last.getKey(), last.getTextContentSize()]
  }
  const sel = $createRangeSelection()
  sel.anchor.set(...at(from), 'text')
  sel.focus.set(...at(to), 'text')
  $setSelection(sel)
}
const storedRuns = (e) => JSON.parse(editorStateJson(e)).root.children[0].children.map((c) => [c.text, c.style])

describe('style patches of the toolbar controls', () => {
  test.each([
    [15, 15], [7, 8], [8, 8], [999, 999], [1000, 999], [12.6, 13], ['20', 20], ['20px', 20], ['abc', null], [null, null], [NaN, null],
  ])('font size %j is taken as %j', (given, want) => {
    expect(fontSizeValue(given)).toBe(want)
  })

  test.each([
    ['#c0392b', '#c0392b'], ['c0392b', '#c0392b'], ['D7E6FB', '#d7e6fb'], [' fff ', '#fff'], ['#12345678', '#12345678'],
    ['', null], ['red', null], ['#12345', null], ['c0392b;position:fixed', null],
  ])('colour %j becomes %j', (given, want) => {
    expect(cssColour(given)).toBe(want)
  })

  test.each([
    ['family', FONT_FAMILIES[3].value, { 'font-family': '"Times New Roman", Times, serif' }],
    ['family', 'Comic Sans', null],
    ['size', 22, { 'font-size': '22px' }],
    ['size', 3, { 'font-size': '8px' }],
    ['size', 'x', null],
    ['color', 'c0392b', { color: '#c0392b' }],
    ['highlight', '#fdf2b8', { 'background-color': '#fdf2b8' }],
    ['highlight', 'nope', null],
    ['weight', 'bold', null],
  ])('%s %j patches %j', (kind, value, want) => {
    expect(stylePatch(kind, value)).toEqual(want)
  })

  test('the six families carry their exact stacks; System is the default; 32 swatches', () => {
    expect(FONT_FAMILIES.map((f) => [f.label, f.value])).toEqual([
      ['System', 'system-ui, -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif'],
      ['Arial', 'Arial, Helvetica, sans-serif'],
      ['Georgia', 'Georgia, serif'],
      ['Times New Roman', '"Times New Roman", Times, serif'],
      ['Courier New', '"Courier New", monospace'],
      ['Verdana', 'Verdana, sans-serif'],
    ])
    expect(DEFAULT_FONT_FAMILY).toBe(FONT_FAMILIES[0].value)
    expect(SWATCHES).toHaveLength(32)
    expect(new Set(SWATCHES).size).toBe(32)
    expect([SWATCHES[0], SWATCHES[7], SWATCHES[31]]).toEqual(['#c0392b', '#2c3e50', '#ffffff'])
  })
})

describe('styling the selected text', () => {
  const results = '{{report:searchResults nodeId="node_1" mode="auto" pdf_fontsize="9" html_fontsize="9"}}'
  test.each([
    ['a word inside a run is split off and styled', doc(para([text('Hello world')])), [6, 11], [['size', 20]],
      [['Hello ', ''], ['world', 'font-size: 20px;']]],
    ['two patches on the same text add up', doc(para([text('abc')])), [0, 3], [['color', 'c0392b'], ['highlight', '#fdf2b8']],
      [['abc', 'color: #c0392b;background-color: #fdf2b8;']]],
    ['a second patch of the same property replaces the first', doc(para([text('abc')])), [0, 3], [['size', 12], ['size', 30]],
      [['abc', 'font-size: 30px;']]],
    ['a token touched by the selection is styled whole and stays one text node', doc(para([text(`Rows ${results} end`)])),
      [2, 8], [['family', FONT_FAMILIES[4].value]],
      [['Ro', ''], ['ws ', 'font-family: "Courier New", monospace;'], [results, 'font-family: "Courier New", monospace;'], [' end', '']]],
    ['an unusable value changes nothing', doc(para([text('abc')])), [0, 3], [['size', 'big'], ['color', 'red']], [['abc', '']]],
  ])('%s', (_, json, [from, to], patches, want) => {
    const e = editorWith(json)
    e.update(() => {
      $selectChars(from, to)
      for (const [kind, value] of patches) $applyTextStyle(kind, value)
    }, { discrete: true })
    expect(storedRuns(e)).toEqual(want)
    // the styled document loads back unchanged
    expect(editorStateJson(editorWith(editorStateJson(e)))).toBe(editorStateJson(e))
  })

  test('without a selection nothing is styled', () => {
    const e = editorWith(doc(para([text('abc')])))
    let applied
    e.update(() => {
      $setSelection(null)
      applied = $applyTextStyle('size', 20)
    }, { discrete: true })
    expect(applied).toBe(false)
    expect(storedRuns(e)).toEqual([['abc', '']])
  })
})

describe('what the toolbar shows for the caret', () => {
  test.each([
    ['unstyled text in a plain paragraph', para([text('abc')]), [1, 1], { fontFamily: DEFAULT_FONT_FAMILY, fontSize: 15, alignment: 'left' }],
    ['styled text in a centred paragraph', para([text('abc', 'font-size: 22px; font-family: Georgia, serif;')], 'center'), [0, 2],
      { fontFamily: 'Georgia, serif', fontSize: 22, alignment: 'center' }],
    ['a family that the toolbar does not offer, right aligned', para([text('abc', 'font-family: Papyrus;')], 'right'), [1, 2],
      { fontFamily: DEFAULT_FONT_FAMILY, fontSize: 15, alignment: 'right' }],
    ['a selection over two sizes shows the default size', para([text('ab', 'font-size: 10px;'), text('cd', 'font-size: 30px;')], 'justify'), [0, 4],
      { fontFamily: DEFAULT_FONT_FAMILY, fontSize: 15, alignment: 'left' }],
  ])('%s', (_, paragraph, [from, to], want) => {
    const e = editorWith(doc(paragraph))
    e.update(() => $selectChars(from, to), { discrete: true })
    expect(e.getEditorState().read(() => $caretStyle())).toEqual(want)
  })
})

describe('auto-save path builder', () => {
  test.each([
    ['%g:status%', 'status'], ['%G:Status%', 'Status'], ['g:status', 'status'], ['status', 'status'], ['%g:%', 'var'], ['', 'var'],
  ])('variable %j is inserted as name %j', (name, want) => {
    expect(bareVariableName(name)).toBe(want)
  })

  test.each([
    [{ name: '%g:status%', value: 'ok' }, { name: 'status', label: 'status (= ok)' }],
    [{ name: '%g:build%', value: '' }, { name: 'build', label: 'build' }],
    [{ name: '%g:long%', value: 'abcdefghijklmnopqrstuvwxyz' }, { name: 'long', label: 'long (= abcdefghijklmnopqrstuvwx…)' }],
    [{ name: '%g:exact%', value: 'abcdefghijklmnopqrstuvwx' }, { name: 'exact', label: 'exact (= abcdefghijklmnopqrstuvwx)' }],
  ])('menu entry of %j', (v, want) => {
    expect(variableEntry(v)).toEqual(want)
    expect(globalVarTag(want.name)).toBe(`{{report_autosave:globalVar name="${want.name}"}}`)
  })

  test('the tag menu entries insert the exact tags', () => {
    expect(AUTOSAVE_TAGS.map((t) => [t.label, t.tag])).toEqual([
      ['Report directory', '{{report_autosave:reportDir}}'], ['Log filename', '{{report_autosave:logFilename}}'],
      ['Session filename', '{{report_autosave:sessionFilename}}'], ['Date (file-safe)', '{{report_autosave:date}}'],
      ['Time (file-safe)', '{{report_autosave:time}}'], ['Username', '{{report_autosave:username}}'],
    ])
  })

  test('file-name filter: separators, reserved characters and controls but tab become "_"', () => {
    expect(fileSafe('a/b\\c:d*e?f"g<h>i|j\u0000k\u0001l\nm\tn\u007fo')).toBe('a_b_c_d_e_f_g_h_i_j_k_l_m\tn_o')
  })

  const now = new Date(2026, 0, 31, 9, 5)
  const ctx = {
    reportDir: '  /srv/reports//  ', logFilePath: 'C:\\logs\\app:1.log', sessionFilePath: '/home/u/s/trace.tvsession',
    variables: [{ name: '%g:status%', value: 'ok/bad' }, { name: '%g:empty%', value: '' }, { name: '%custom%', value: 'c' }],
    usernameExample: 'preview_user', now,
  }
  test.each([
    ['{{report_autosave:logFilename}}_{{report_autosave:date}}.pdf', 'app_1.log_2026_01_31.pdf', ctx],
    ['{{report_autosave:reportDir}}/{{report_autosave:sessionFilename}}-{{report_autosave:time}}-{{report_autosave:username}}',
      '/srv/reports/trace.tvsession-09_05-preview_user', ctx],
    ['{{report_autosave:globalVar name="status"}}|{{report_autosave:globalVar  name=" g:status " }}|{{report_autosave:globalVar name="%g:status%"}}',
      'ok_bad|ok_bad|ok_bad', ctx],
    ['{{report_autosave:globalVar name="empty"}}-{{report_autosave:globalVar name="missing"}}-{{report_autosave:globalVar name="%custom%"}}',
      '[empty]-[missing]-c', ctx],
    ['{{report_autosave:logFilename}}/{{report_autosave:sessionFilename}}/{{report_autosave:username}}', 'logfile/unsaved.tvsession/user', { now }],
    ['{{report_autosave:Date}} {{report_autosave:unknown}}', '{{report_autosave:Date}} {{report_autosave:unknown}}', ctx],
    ['', '(empty)', ctx],
    ['{{report_autosave:reportDir}}', '(empty)', { now }],
  ])('%j previews as %j', (pattern, want, context) => {
    expect(previewAutosavePath(pattern, context)).toBe(want)
  })

  test('a value that holds tag text is not expanded again', () => {
    const variables = [{ name: '%g:x%', value: '{{report_autosave:date}}' }]
    expect(previewAutosavePath('{{report_autosave:globalVar name="x"}}', { variables, now })).toBe('{{report_autosave_date}}')
  })
})
