// @vitest-environment happy-dom
// The node editor as the user sees it: the context block's hint, a tools
// button on every pattern row with the titles the fields' menus go by, the
// child's fixed search type apart from the result view, and the table
// definition's help button opening the table's own help.
import { test, expect, vi, afterEach } from 'vitest'
import { mountComponent, settle } from './mountComponent.js'

vi.mock('../src/services/raCommands.js', () => ({
  getRegexMacros: async () => ({}),
  getMacroNames: async () => [],
  getCaptureNames: async () => [null, 'code'],
}))
const NodeEditor = (await import('../src/components/NodeEditor.vue')).default
const AnalysisHelpDialogs = (await import('../src/components/AnalysisHelpDialogs.vue')).default

const PATTERN_TOOLS = 'Pattern tools: Regex Designer… and Insert Regex Macro (also available by right-clicking in the field)'
const child = {
  id: 'node_2', parentId: 'node_1', nodeKind: 'search', searchType: 'pcre2', searchPattern: 'ERROR (\\d+)', replacePattern: '',
  summary: 'Errors', resultView: 'table', extraPatterns: ['WARN (\\d+)', 'INFO'], context: { linesBefore: 1, linesAfter: 2, concatenate: true, separator: '' },
  tableConfig: { tableName: '', columns: [{ header: 'Code', captureRef: '1' }] }, mappingActions: [],
}
let mounted
afterEach(() => mounted?.unmount())

const texts = (el, selector) => [...el.querySelectorAll(selector)].map((e) => e.textContent)
const titles = (el, selector) => [...el.querySelectorAll(selector)].map((e) => e.getAttribute('title'))

test('the context block explains its lines and the merge', async () => {
  mounted = await mountComponent(NodeEditor, { sessionId: 'ra_1', node: child, parent: null })
  await settle()
  expect(texts(mounted.el, '[data-test="context-hint"]')).toEqual([' After each match, up to N preceding and M following lines from the parent are included. ' +
    'With Merge enabled, child filters can search across the combined text — this is the recommended approach for multi-line protocol frames. '])
  expect(texts(mounted.el, '[data-test="context-hint"] b')).toEqual(['Merge'])
})

test('every pattern row has its tools button, and the tools go by the names of what they open', async () => {
  mounted = await mountComponent(NodeEditor, { sessionId: 'ra_1', node: child, parent: null })
  await settle()
  expect(titles(mounted.el, '[data-test="pattern-tools"], [data-test="extra-pattern-tools"]')).toEqual([PATTERN_TOOLS, PATTERN_TOOLS, PATTERN_TOOLS])
  expect(titles(mounted.el, '[data-test="replacement-tools"]')).toEqual(['Replacement tools: Replacement Designer… (also available by right-clicking in the field)'])
})

test("a child's fixed search type stands apart from the result view's label", async () => {
  mounted = await mountComponent(NodeEditor, { sessionId: 'ra_1', node: child, parent: null })
  await settle()
  const fixed = mounted.el.querySelector('[data-test="fixed-search-type"]')
  expect(fixed.textContent).toBe('Regex')
  expect(fixed.getAttribute('title')).toBe("Child filters operate on their parent's results and always use Regex")
  // The label belongs to the result view's own group, not to the type.
  const group = mounted.el.querySelector('[data-test="result-view"]')
  expect(group.contains(fixed)).toBe(false)
  expect(group.textContent.trim().startsWith('Show results as:')).toBe(true)
})

test("the table definition's help opens the table column help, the header's the search help", async () => {
  mounted = await mountComponent(NodeEditor, { sessionId: 'ra_1', node: child, parent: null })
  await settle()
  mounted.el.querySelector('[data-test="table-definition"] [title="Table column definition help"]').click()
  mounted.el.querySelector('[title="Search expression help"]').click()
  expect(mounted.events.filter(([e]) => e.startsWith('open'))).toEqual([['openTableHelp'], ['openHelp']])
})

test('the table column help has its seven sections at 660 px', async () => {
  mounted = await mountComponent(AnalysisHelpDialogs, { table: true })
  await settle()
  const dialog = [...document.querySelectorAll('[role="dialog"]')].find((d) => d.textContent.includes('Table Column Definition Help'))
  expect(dialog).toBeTruthy()
  expect(dialog.style.width).toBe('660px')
  expect(texts(dialog, 'h4')).toEqual(['Headers & Capture refs', 'Capture ref types', 'Range bracket syntax — auto-expand columns',
    'Coalesce (multi-pattern nodes)', 'Sub-row mode', 'Column types — numeric sorting', 'Column widths, sorting & filtering'])
})
