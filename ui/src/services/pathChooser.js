// Choosing a path: the host's native dialog where there is one; without a
// window (headless, none, a plain browser) a path field in the page, whose
// answer the host records as the user's pick. Before a user's file is
// replaced the user is asked, in both hosts: the window's save dialog asks
// itself, the page's field asks here, and every other road that writes a
// user's file asks through `mayReplace`.
import { reactive } from 'vue'
import { openDialog, saveDialog, hasDialogs, promptAnswer, invoke } from '../bridge/index.js'
import { errorText } from '../lib/format.js'
import { preferences } from './app.js'

export const pathPrompt = reactive({ visible: false, title: '', value: '', directory: false, error: '', resolve: null })
export const replacePrompt = reactive({ visible: false, path: '', files: [], resolve: null })

function askInPage(title, value, directory = false, error = '') {
  return new Promise((resolve) => {
    pathPrompt.title = title || 'Path'
    pathPrompt.value = value ?? ''
    pathPrompt.directory = directory
    pathPrompt.error = error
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

// The question before a file is replaced; answers whether it may be.
function askReplace(path, files = []) {
  return new Promise((resolve) => {
    replacePrompt.path = path
    replacePrompt.files = files
    replacePrompt.resolve = resolve
    replacePrompt.visible = true
  })
}

// One question before several files in `folder` are replaced (`names`
// relative to it, as an export writes them); answers whether they may be.
export const askReplaceFiles = (folder, names) => askReplace(folder, [...names])

export function finishReplacePrompt(ok) {
  const r = replacePrompt.resolve
  replacePrompt.visible = false
  replacePrompt.resolve = null
  r?.(!!ok)
}

// The files that may be written without a further question in this page
// load: those the user agreed to replace (in either host's question), and
// those the page loaded from or saved to.
const agreed = new Set()
export const markAgreed = (path) => path && agreed.add(path)

// May the file at `path` be written? Yes when nothing is there or the user
// already agreed; otherwise the user is asked. A new document (`fresh`)
// counts no earlier agreement: it asks whenever a file is there, also one
// this page wrote.
export async function mayReplace(path, { fresh = false } = {}) {
  if (!path || (!fresh && agreed.has(path))) return true
  let exists = false
  try {
    exists = !!(await invoke('ra_path_exists', { filePath: path }))
  } catch {
    exists = false
  }
  if (!exists) return true
  const yes = await askReplace(path)
  if (yes) agreed.add(path)
  return yes
}

// Asked once per page load: whether the host has native dialogs. A host
// that cannot answer is taken to have none.
let dialogs = null
const hostDialogs = () => (dialogs ??= hasDialogs().then((v) => !!v, () => false))

// Answers one path or null when cancelled; `directory` asks for a folder.
export async function choosePath({ save = false, directory = false, title, defaultPath, filters } = {}) {
  const folder = directory && !save
  if (await hostDialogs()) {
    const options = { title, defaultPath: defaultPath ?? undefined, filters, multiple: false, ...(folder ? { directory: true } : {}) }
    const got = await (save ? saveDialog : openDialog)(options)
    const path = Array.isArray(got) ? got[0] ?? null : got ?? null
    if (save && path) agreed.add(path) // the window's dialog asked before replacing
    return path
  }
  let value = defaultPath ?? ''
  let error = ''
  for (;;) {
    const typed = await askInPage(title, value, folder, error)
    if (!typed) return null
    let answer
    try {
      answer = await promptAnswer(typed, save)
    } catch (e) {
      // The field opens again with the text and the reason, which names it.
      value = typed
      error = errorText(e)
      continue
    }
    // As the window's save dialog does, the field asks whenever the chosen
    // file exists.
    if (save && answer.exists && !(await askReplace(answer.path))) return null
    if (save) agreed.add(answer.path)
    return answer.path
  }
}

// A full path for a new file named `name`: in the report folder of the
// preferences when it exists, else in the default report folder, which is
// made when first needed. Only the name when neither can be had.
export async function suggestedPath(name) {
  const exists = (p) => invoke('ra_path_exists', { filePath: p }).then((v) => !!v, () => false)
  let dir = String(preferences.prefs.reportDirectory ?? '').trim()
  if (!dir || !dir.startsWith('/') || !(await exists(dir))) {
    dir = String((await invoke('default_report_directory', { create: true }).catch(() => '')) ?? '').trim()
  }
  return dir ? `${dir.replace(/\/+$/, '')}/${name}` : name
}

export const filterFileFilters = [{ name: 'Sablemoor Filter', extensions: ['tvfilter', 'tvsession'] }]
export const logFileFilters = [
  { name: 'Log Files', extensions: ['log', 'txt', 'out', 'err', 'csv'] },
  { name: 'All Files', extensions: ['*'] },
]
