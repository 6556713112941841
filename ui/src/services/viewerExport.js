// The copy and save entries of the viewers' context menu: the clicked
// line, the whole file or result set, and the selected result text, as
// plain text or HTML, to the clipboard or to an HTML file.
import * as ra from './raCommands.js'
import * as fc from './fileCommands.js'
import { choosePath, mayReplace, suggestedPath } from './pathChooser.js'
import { copyText, copyHtml } from './clipboard.js'
import { linesHtml, htmlDocument, selectedParts } from '../lib/htmlExport.js'
import { errorText } from '../lib/format.js'

const decorated = (text, row) => ({ text, decorations: row?.decorations ?? [] })

// `source` tells what the viewer shows: isRoot(), file(), sessionId(),
// nodeId(), resultCount(), view() (the viewer in front) and resultView();
// `warning` reports a failed entry.
export function createViewerExport(source, warning) {
  async function lineAt(n) {
    if (source.isRoot()) {
      const got = await fc.getLinesWithMeta(source.file().fileId, n, n + 1)
      return decorated(got?.[0]?.text ?? '', got?.[0])
    }
    const got = await ra.getResults(source.sessionId(), source.nodeId(), n, 1)
    return decorated(got?.[0]?.displayText ?? '', got?.[0])
  }
  async function allFileLines() {
    const out = []
    const file = source.file()
    const total = file?.lineCount ?? 0
    for (let s = 0; s < total; s += 1000) out.push(...((await fc.getLinesWithMeta(file.fileId, s, Math.min(total, s + 1000))) ?? []))
    return out.map((l) => decorated(l.text, l))
  }
  async function allResultLines(page = 1500) {
    const out = []
    for (let s = 0; s < source.resultCount(); s += page) out.push(...((await ra.getResults(source.sessionId(), source.nodeId(), s, page)) ?? []))
    return out.map((r) => decorated(r.displayText, r))
  }
  async function selectedResultLines() {
    const range = source.resultView()?.getSelectionRange()
    if (!range) return null
    const rows = await ra.getResults(source.sessionId(), source.nodeId(), range.start.line, range.end.line - range.start.line + 1)
    return selectedParts((rows ?? []).map((r) => decorated(r.displayText, r)), range)
  }
  async function saveHtml(defaultName, content) {
    let path = await choosePath({ save: true, title: 'Save HTML', defaultPath: await suggestedPath(defaultName), filters: [{ name: 'HTML', extensions: ['html'] }] })
    if (!path) return
    if (!path.toLowerCase().endsWith('.html')) path += '.html'
    if (!(await mayReplace(path))) return
    await fc.writeTextFile(path, content)
  }
  const guarded = (title, fn) => async () => {
    try {
      await fn()
    } catch (e) {
      if (title) warning(title, errorText(e))
    }
  }

  // The entries for the viewer in front; `line()` is the clicked line.
  function entries(line) {
    const copy = [
      { label: 'Copy', icon: 'pi pi-copy', command: guarded('Copy failed', () => source.view()?.copySelection()) },
      { label: 'Copy Line', icon: 'pi pi-align-left', command: guarded('Copy failed', async () => copyText((await lineAt(line())).text)) },
      { label: 'Copy All', icon: 'pi pi-clone', command: guarded('Copy all failed', async () => {
        const file = source.file()
        if (source.isRoot()) await copyText(await fc.getFileRangeText(file.fileId, 0, file.lineCount))
        else await copyText((await ra.exportResults(source.sessionId(), source.nodeId(), 'plain')).plain)
      }) },
      { separator: true },
      { label: 'Copy Line as HTML', icon: 'pi pi-code', command: guarded('Copy HTML failed', async () => {
        const l = await lineAt(line())
        await copyHtml(htmlDocument('Line', linesHtml([l])), l.text)
      }) },
      { label: 'Copy All as HTML', icon: 'pi pi-code', command: guarded('Copy all HTML failed', async () => {
        if (source.isRoot()) {
          const lines = await allFileLines()
          await copyHtml(htmlDocument('Results', linesHtml(lines)), lines.map((l) => l.text).join('\n'))
        } else {
          const out = await ra.exportResults(source.sessionId(), source.nodeId(), 'html')
          await copyHtml(out.html, out.plain)
        }
      }) },
    ]
    if (source.isRoot()) return copy
    const selected = async () => {
      const parts = await selectedResultLines()
      if (!parts) {
        warning('No text selection', 'Select text in the results view first.')
        return null
      }
      return parts
    }
    return [
      ...copy,
      { label: 'Copy Selected as HTML', icon: 'pi pi-code', command: guarded('Copy selected HTML failed', async () => {
        const parts = await selected()
        if (parts) await copyHtml(htmlDocument('Selected Text Results', linesHtml(parts)), parts.map((p) => p.text).join('\n'))
      }) },
      { label: 'Save Selected as HTML', icon: 'pi pi-save', command: guarded('Save selected HTML failed', async () => {
        const parts = await selected()
        if (parts) await saveHtml('text-selection.html', htmlDocument('Selected Text Results', linesHtml(parts)))
      }) },
      { separator: true },
      { label: 'Save as HTML', icon: 'pi pi-save', command: guarded(null, async () => saveHtml('text-results.html', htmlDocument('Text Results', linesHtml(await allResultLines())))) },
    ]
  }

  return { entries }
}
