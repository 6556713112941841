// Loading the session's tree from a filter file and saving it to one, with
// the question whether agent-created nodes go along; remembers the path.
import { ref, reactive } from 'vue'
import * as ra from './raCommands.js'
import { choosePath, filterFileFilters, mayReplace, markAgreed } from './pathChooser.js'
import { withFilterExtension } from '../lib/format.js'
import { filterHolder, filterTakenText } from '../lib/filterOwner.js'

// The file a workspace row's filter is saved to: its own; or, when it has
// none or another row holds it, one the user picks. Answers null when the
// user cancelled or declined to replace a file; a picked file that another
// row holds is refused with a text naming that row.
export async function rowFilterTarget(r, rows) {
  let path = r.sessionPath
  if (!path || filterHolder(rows, path, r)) {
    path = await choosePath({ save: true, title: `Save Sablemoor Filter (.tvfilter) (${r.metadata?.filePath ?? r.sourcePath})`, filters: filterFileFilters })
    if (!path) return null
  }
  path = withFilterExtension(path)
  const holder = filterHolder(rows, path, r)
  if (holder) throw new Error(filterTakenText(path, holder))
  // The row's own file is saved back; another replaces nothing unasked.
  if (path !== r.sessionPath && !(await mayReplace(path))) return null
  return path
}

// `afterLoad(path)` refreshes the screen after a load (a failure there
// counts as the load's); `saved(path)` follows a save; `tree` is the node
// list; `report.error` reports a failure; `isDirty()` answers whether the
// tree has changes that a load would throw away.
export function createFilterFile({ sessionId, initialPath, tree, report, afterLoad, reloadTree, saved, isDirty = async () => false }) {
  const rememberedPath = ref(initialPath?.trim() || null)
  const aiDialog = reactive({ open: false, path: '', count: 0 })
  // The question before a load replaces an edited tree.
  const replaceDialog = reactive({ open: false, path: '' })

  async function load() {
    const path = await choosePath({ title: 'Load Sablemoor Filter (.tvfilter)', defaultPath: rememberedPath.value, filters: filterFileFilters })
    if (!path) return
    if (await isDirty().catch(() => true)) {
      Object.assign(replaceDialog, { open: true, path })
      return
    }
    await loadFrom(path)
  }

  async function loadFrom(path) {
    replaceDialog.open = false
    const previous = rememberedPath.value
    try {
      await ra.load(sessionId(), path)
      markAgreed(path)
      rememberedPath.value = path
      await afterLoad(path)
    } catch (e) {
      rememberedPath.value = previous
      report.error('Load failed', e)
      reloadTree().catch(() => {})
    }
  }

  async function doSave(path, strip) {
    aiDialog.open = false
    try {
      await ra.save(sessionId(), path, strip)
      rememberedPath.value = path
      saved(path)
    } catch (e) {
      report.error('Save failed', e)
    }
  }

  async function save() {
    let path = await choosePath({ save: true, title: 'Save Sablemoor Filter (.tvfilter)', defaultPath: rememberedPath.value, filters: filterFileFilters })
    if (!path) return
    path = withFilterExtension(path)
    if (!(await mayReplace(path))) return
    const ai = tree.value.filter((n) => n.id !== 'root' && n.mcpCreated).length
    if (ai) Object.assign(aiDialog, { open: true, path, count: ai })
    else await doSave(path, false)
  }

  return {
    rememberedPath, aiDialog, replaceDialog, load, loadFrom, save, doSave,
    follow(path) {
      rememberedPath.value = path?.trim() || null
    },
  }
}
