// Choosing a path: the host's native dialog where there is one; without a
// window (headless, none, a plain browser) a path field in the page.
import { reactive } from 'vue'
import { openDialog, saveDialog } from '../bridge/index.js'

export const pathPrompt = reactive({ visible: false, title: '', value: '', directory: false, resolve: null })

function askInPage(title, defaultPath, directory = false) {
  return new Promise((resolve) => {
    pathPrompt.title = title || 'Path'
    pathPrompt.value = defaultPath ?? ''
    pathPrompt.directory = directory
    pathPrompt.resolve = resolve
    pathPrompt.visible = true
  })
}

export function finishPathPrompt(ok) {
  const r = pathPrompt.resolve
  const v = pathPrompt.value.trim()
  pathPrompt.visible = false
  pathPrompt.resolve = null
  r?.(ok && v ? v : null)
}

// Once the host has answered that it has no dialogs, the page asks in its
// own field for the rest of the page load, without asking the host again.
let hostHasNoDialogs = false

// Answers one path or null when cancelled; `directory` asks for a folder.
export async function choosePath({ save = false, directory = false, title, defaultPath, filters } = {}) {
  const folder = directory && !save
  if (hostHasNoDialogs) return askInPage(title, defaultPath, folder)
  try {
    const options = { title, defaultPath: defaultPath ?? undefined, filters, multiple: false, ...(directory && !save ? { directory: true } : {}) }
    const got = await (save ? saveDialog : openDialog)(options)
    return Array.isArray(got) ? got[0] ?? null : got ?? null
  } catch {
    hostHasNoDialogs = true
    return askInPage(title, defaultPath, folder)
  }
}

export const filterFileFilters = [{ name: 'Sablemoor Filter', extensions: ['tvfilter', 'tvsession'] }]
export const logFileFilters = [
  { name: 'Log Files', extensions: ['log', 'txt', 'out', 'err', 'csv'] },
  { name: 'All Files', extensions: ['*'] },
]
