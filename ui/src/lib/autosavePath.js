// Auto-save path templates of generated reports: the tags the path builder
// inserts, the global-variable entries of its menu, and the preview of a
// template as the user sees it (the back end expands the real path).

const tag = (name) => `{{report_autosave:${name}}}`
export const globalVarTag = (name) => `{{report_autosave:globalVar name="${name}"}}`

export const AUTOSAVE_TAGS = [
  { label: 'Report directory', tag: tag('reportDir') },
  { label: 'Log filename', tag: tag('logFilename') },
  { label: 'Session filename', tag: tag('sessionFilename') },
  { label: 'Date (file-safe)', tag: tag('date') },
  { label: 'Time (file-safe)', tag: tag('time') },
  { label: 'Username', tag: tag('username') },
]
export const AUTOSAVE_PLACEHOLDER = `${tag('reportDir')}/${tag('logFilename')}_${tag('date')}.pdf`

// A variable's name as the tag carries it: without "%g:" (any case) in
// front, "%" behind and "g:" in front; "var" when nothing is left.
export function bareVariableName(name) {
  const t = String(name ?? '').replace(/^%g:/i, '').replace(/%$/, '').replace(/^g:/, '')
  return t || 'var'
}

const hasValue = (v) => v?.value != null && String(v.value) !== ''

// The menu entry of a variable: its bare name, and a label that shows a
// value when it has one (cut to 24 characters).
export function variableEntry(v) {
  const name = bareVariableName(v?.name)
  if (!hasValue(v)) return { name, label: name }
  const value = String(v.value)
  return { name, label: `${name} (= ${value.length > 24 ? `${value.slice(0, 24)}…` : value})` }
}

// Characters a file name cannot hold become "_": path separators, the
// characters reserved on Windows, NUL and control characters but tab.
// eslint-disable-next-line no-control-regex
export const fileSafe = (text) => String(text).replace(/[/\\:*?"<>|\u0000-\u0008\u000a-\u001f\u007f]/g, '_')

const lastComponent = (path) => String(path ?? '').split(/[/\\]/).pop()
const pad = (n) => String(n).padStart(2, '0')

const TAG_RE = /\{\{report_autosave:(reportDir|logFilename|sessionFilename|date|time|username)\}\}|\{\{report_autosave:globalVar\s+name="([^"]*)"\s*\}\}/g

// The template with its tags filled in for the preview; "(empty)" when
// nothing is left. Each tag is replaced once: a value that holds tag text
// is not expanded again.
export function previewAutosavePath(pattern, { reportDir = '', logFilePath = '', sessionFilePath = '', variables = [], usernameExample = '', now = new Date() } = {}) {
  const values = {
    reportDir: () => String(reportDir ?? '').trim().replace(/[/\\]+$/, ''),
    logFilename: () => fileSafe(lastComponent(logFilePath) || 'logfile'),
    sessionFilename: () => fileSafe(lastComponent(sessionFilePath) || 'unsaved.tvsession'),
    date: () => `${now.getFullYear()}_${pad(now.getMonth() + 1)}_${pad(now.getDate())}`,
    time: () => `${pad(now.getHours())}_${pad(now.getMinutes())}`,
    username: () => fileSafe(usernameExample || 'user'),
  }
  const out = String(pattern ?? '').replace(TAG_RE, (_, name, varName) => {
    if (name) return values[name]()
    const n = varName.trim()
    const key = n.startsWith('%') ? n : `%g:${n.replace(/^g:/, '')}%`
    const found = (variables ?? []).find((v) => v?.name === key && hasValue(v))
    return fileSafe(found ? String(found.value) : `[${bareVariableName(n)}]`)
  })
  return out || '(empty)'
}
