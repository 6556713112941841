// The workspace file: the rows of the workspace manager as JSON text
// (version 2, entries with their source, filter file and flags), the
// parsing of such a text, and the paths in it relative to the file's folder.

export const WORKSPACE_VERSION = 2

const slashes = (p) => String(p ?? '').replace(/\\/g, '/')

// The folder of a workspace file: the part of its normalised path before
// the last "/", or "." when there is none (or only a leading one).
export function workspaceFolder(workspacePath) {
  const p = slashes(workspacePath)
  const i = p.lastIndexOf('/')
  return i <= 0 ? '.' : p.slice(0, i)
}

// A path as written into the file: relative when it lies inside the folder.
export function pathForFile(path, folder) {
  const p = slashes(path)
  if (!folder || folder === '.') return p
  const base = folder.replace(/\/+$/, '')
  return p.startsWith(`${base}/`) ? p.slice(base.length + 1) : p
}

// A path of the file as used: absolute ones as they are, others joined to
// the folder. No "." or ".." segment is resolved.
export function pathFromFile(path, folder) {
  const written = String(path)
  const p = slashes(written)
  if (written.startsWith('/') || /^[A-Za-z]:\//.test(p)) return p
  if (!folder || folder === '.') return p
  return `${folder.replace(/\/+$/, '')}/${p.replace(/^\/+/, '')}`
}

// The text of the workspace file at `workspacePath` for the rows whose In
// Workspace flag is on, in row order. Absent keys are left out.
export function composeWorkspace(rows, workspacePath) {
  const folder = workspaceFolder(workspacePath)
  const entries = rows.filter((r) => r.includeInBatch).map((r) => {
    const e = { sourceType: r.sourceType === 'command' ? 'command' : 'file' }
    if (e.sourceType === 'command') e.sourceCommand = String(r.sourcePath ?? '')
    else e.sourceFilePath = pathForFile(r.metadata?.filePath ?? r.sourcePath, folder)
    if (r.sessionPath) e.sessionFilePath = pathForFile(r.sessionPath, folder)
    e.enabled = !!r.enabled
    e.openByDefault = !!r.openByDefault
    e.autoRun = !!r.autoRun
    return e
  })
  return JSON.stringify({ version: WORKSPACE_VERSION, entries }, null, 2)
}

const text = (v) => (typeof v === 'string' && v.trim() ? v.trim() : null)

// The row requests of a workspace file's text, in file order, with their
// paths resolved against the file's folder; throws with the system's text
// for a text that is not a workspace. Entries without their source are
// skipped; keys other than those of an entry are ignored. A byte-order
// mark before the text is allowed, as the back end allows it.
export function parseWorkspace(json, workspacePath) {
  const doc = JSON.parse(String(json).replace(/^\uFEFF/, ''))
  const version = doc?.version
  if (version !== 1 && version !== 2) throw new Error(`Unsupported batch workspace version: ${JSON.stringify(version)}`)
  if (!Array.isArray(doc.entries)) throw new Error('Invalid batch workspace: entries must be an array')
  const folder = workspaceFolder(workspacePath)
  const requests = []
  for (const e of doc.entries) {
    if (!e || typeof e !== 'object') continue
    const command = e.sourceType === 'command'
    const source = text(command ? e.sourceCommand : e.sourceFilePath)
    if (!source) continue
    const session = text(e.sessionFilePath)
    requests.push({
      sourceType: command ? 'command' : 'file',
      source: command ? source : pathFromFile(source, folder),
      sessionPath: session ? pathFromFile(session, folder) : null,
      enabled: e.enabled === undefined ? true : !!e.enabled,
      openByDefault: e.openByDefault === undefined ? true : !!e.openByDefault,
      autoRun: !!e.autoRun,
    })
  }
  return requests
}

// The composition compared to tell whether the workspace is unsaved.
export function workspaceComposition(rows, workspacePath) {
  return JSON.stringify({
    workspacePath: workspacePath ?? '',
    rows: rows.filter((r) => r.includeInBatch).map((r) => [r.sourceType, r.sourceType === 'command' ? r.sourcePath : r.metadata?.filePath ?? r.sourcePath,
      r.sessionPath ?? '', !!r.enabled, !!r.openByDefault, !!r.autoRun]),
  })
}

// The extension of a saved workspace: ".tvworkspace" unless it has one.
export function withWorkspaceExtension(path) {
  const lower = path.toLowerCase()
  return lower.endsWith('.tvworkspace') || lower.endsWith('.tvbatch') ? path : `${path}.tvworkspace`
}

// The lower-case hexadecimal SHA-256 of a text's UTF-8 bytes.
export async function textDigest(s) {
  const bytes = new TextEncoder().encode(s)
  const d = await globalThis.crypto.subtle.digest('SHA-256', bytes)
  return [...new Uint8Array(d)].map((b) => b.toString(16).padStart(2, '0')).join('')
}
