// The context menu of the table result pane: open the clicked row's source
// line, add a marker there, and copy or save the table (all rows, one row
// or the selection) as text, HTML or CSV through the back end's export.
import { reactive, computed } from 'vue'
import * as ra from './raCommands.js'
import * as fc from './fileCommands.js'
import { choosePath, mayReplace, suggestedPath } from './pathChooser.js'
import { copyText, copyHtml } from './clipboard.js'
import { htmlDocument } from '../lib/htmlExport.js'
import { errorText } from '../lib/format.js'
import { exportColumns, tableElement, ownPlainLine, rowsWithin, selectionSpan, fixedWidthText, csvText, withExtension } from '../lib/tableExport.js'

// `table` is the table viewer's host (services/tableViewer.js), `view()`
// the TableCanvasView in front; `markersChanged(marker)` takes a new marker,
// `openSourceLine(lineNumber)` shows that file line.
export function createTableMenu({ table, view, sessionId, report, markersChanged, openSourceLine }) {
  const clicked = reactive({ row: null, col: null })
  const s = table.state
  const subRowMode = () => !!s.subRange
  const nodeId = () => s.nodeId
  const loadedRow = (i) => (i != null && i >= s.start && i < s.start + s.rows.length ? s.rows[i - s.start] : null)
  // The row the entries name: the focused row, else the clicked one, else 0.
  const menuRow = () => {
    const r = view()?.getPrimaryRowIndex() ?? clicked.row ?? 0
    return Math.min(Math.max(0, r), Math.max(0, s.total - 1))
  }
  // The result behind a table row: in sub-row mode its group.
  const resultIndex = (i) => (subRowMode() ? loadedRow(i)?.groupIndex ?? i : i)

  const exportOf = (format, columns = exportColumns(s.columns), rows = []) => ra.exportResults(sessionId(), nodeId(), format, columns, rows)

  const singleRow = (i) => rowsWithin([resultIndex(i)], subRowMode() ? Infinity : s.total)
  async function rowLine(i) {
    if (subRowMode()) return ownPlainLine(fixedWidthText(s.columns, [loadedRow(i)]))
    // An empty index list would export every row, so a row outside the table copies nothing.
    const rows = singleRow(i)
    if (!rows.length) return ''
    const out = await exportOf('table_plain', exportColumns(s.columns), rows)
    return ownPlainLine(out?.plain)
  }
  async function allText() {
    if (subRowMode()) return fixedWidthText(s.columns, s.rows)
    return (await exportOf('table_plain'))?.plain ?? ''
  }
  async function csv() {
    if (subRowMode()) return csvText(s.columns, s.rows)
    return (await exportOf('table_csv'))?.plain ?? ''
  }
  // The selected part as an HTML table with its plain text, or null (and a
  // warning) without a selection.
  async function selectedTable() {
    const span = selectionSpan(view()?.getSelectionBounds() ?? null, s.columns, s.total)
    if (!span?.rows.length) {
      report.warning('No table selection', 'Select table cells first.')
      return null
    }
    const rows = subRowMode() ? [...new Set(span.rows.map(resultIndex))] : span.rows
    const out = await exportOf('table_html', span.columns, rows)
    return { html: htmlDocument('Selected Table', tableElement(out?.html)), plain: out?.plain ?? '' }
  }
  async function save({ title, defaultPath, filter, ext }, content) {
    const chosen = await choosePath({ save: true, title, defaultPath: await suggestedPath(defaultPath), filters: [{ name: filter, extensions: [ext] }] })
    if (!chosen) return
    const path = withExtension(chosen, ext)
    if (!(await mayReplace(path))) return
    await fc.writeTextFile(path, content)
  }
  const saveHtml = (name, content) => save({ title: 'Save HTML', defaultPath: name, filter: 'HTML', ext: 'html' }, content)

  const guarded = (title, fn) => async () => {
    try {
      await fn()
    } catch (e) {
      if (title) report.warning(title, errorText(e))
    }
  }

  async function openLine() {
    try {
      const idx = clicked.row ?? view()?.getPrimaryRowIndex()
      let line = loadedRow(idx)?.sourceLine
      if (line == null && idx != null) line = (await ra.getResults(sessionId(), nodeId(), resultIndex(idx), 1))?.[0]?.lineNumber
      if (line == null) {
        report.warning('Open line failed', 'Could not resolve source line for this result.')
        return
      }
      await openSourceLine(line)
    } catch (e) {
      report.warning('Open line failed', errorText(e))
    }
  }

  async function addMarker() {
    try {
      const row = clicked.row ?? view()?.getPrimaryRowIndex() ?? 0
      const marker = await ra.addMarker(sessionId(), nodeId(), resultIndex(row), '')
      await markersChanged(marker)
    } catch (e) {
      report.warning('Add marker failed', errorText(e))
    }
  }

  const items = computed(() => [
    { label: 'Open line in viewer', icon: 'pi pi-external-link', command: openLine },
    { label: 'Add Marker', icon: 'pi pi-bookmark', command: addMarker },
    { separator: true },
    { label: 'Copy', icon: 'pi pi-copy', command: guarded('Copy failed', async () => {
      const text = view()?.getSelectedText() ?? ''
      if (text) await copyText(text)
    }) },
    { label: 'Copy Selected as HTML', icon: 'pi pi-code', command: guarded('Copy selected HTML failed', async () => {
      const sel = await selectedTable()
      if (sel) await copyHtml(sel.html, sel.plain)
    }) },
    { label: 'Copy Line', icon: 'pi pi-align-left', command: guarded('Copy failed', async () => copyText(await rowLine(menuRow()))) },
    { label: 'Copy All', icon: 'pi pi-clone', command: guarded('Copy all failed', async () => copyText(await allText())) },
    { separator: true },
    { label: 'Copy Line as HTML', icon: 'pi pi-code', command: guarded('Copy HTML failed', async () => {
      const i = menuRow()
      if (!singleRow(i).length) return
      const out = await exportOf('table_html', exportColumns(s.columns), singleRow(i))
      await copyHtml(htmlDocument('Table Row', tableElement(out?.html)), await rowLine(i))
    }) },
    { label: 'Copy All as HTML', icon: 'pi pi-code', command: guarded('Copy all HTML failed', async () => {
      const out = await exportOf('table_html')
      await copyHtml(out?.html ?? '', out?.plain ?? '')
    }) },
    { label: 'Copy as CSV', icon: 'pi pi-file', command: guarded('Copy CSV failed', async () => copyText(await csv())) },
    { label: 'Save as CSV', icon: 'pi pi-save', command: guarded('Save CSV failed', async () => {
      const text = await csv()
      if (text) await save({ title: 'Save CSV', defaultPath: 'table-results.csv', filter: 'CSV', ext: 'csv' }, text)
    }) },
    { separator: true },
    { label: 'Save Selected as HTML', icon: 'pi pi-save', command: guarded('Save selected HTML failed', async () => {
      const sel = await selectedTable()
      if (sel) await saveHtml('table-selection.html', sel.html)
    }) },
    { label: 'Save as HTML', icon: 'pi pi-save', command: guarded(null, async () => {
      const out = await exportOf('table_html')
      await saveHtml('table-results.html', htmlDocument('Table Results', tableElement(out?.html)))
    }) },
  ])

  // A right click on the table: remembers the cell (row and column, null
  // outside the cells) and opens `menu`.
  function show(ev, row, col, menu) {
    clicked.row = row
    clicked.col = col
    menu?.show(ev)
  }

  return { items, show, clicked }
}
