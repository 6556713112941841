// The table node that the bridge benches share: a generated log of N lines
// of seven space-separated fields (the same lines for every run; Path of
// very many distinct texts, the others of few), opened in
// a started program, and a table node of seven columns run over it.
import { writeLines } from '../tests/e2e/generated_logs.mjs'

export const headers = ['Time', 'Level', 'Method', 'Path', 'Status', 'Bytes', 'Rt']
export const columns = headers.map((header, k) => ({ header, captureRef: `$${k + 1}` }))
const levels = ['INFO', 'INFO', 'INFO', 'DEBUG', 'WARN', 'ERROR']
const methods = ['GET', 'GET', 'POST', 'PUT', 'DELETE']
// Paths with an id in them, so that the column holds many distinct texts
// (no code answers it) as a real request log's does.
const paths = [
  (id) => `/api/v1/orders/${id}`,
  (id) => `/api/v1/users/${id}/me`,
  () => '/health',
  (id) => `/api/v2/search/${id}`,
  () => '/login',
]

// The lines hold no character that JSON escapes.
export function writeTableLog(path, lines) {
  // A 32-bit generator in exact integer steps, its high bits taken.
  let seed = 12345
  const next = (n) => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0), (seed >>> 8) % n)
  return writeLines(
    path,
    lines,
    (i) =>
      `${1735689600 + i / 50} ${levels[next(6)]} ${methods[next(5)]} ${paths[next(5)](next(1 << 20))} ${200 + next(4) * 100} ${next(1 << 20)} ${(next(5000) / 1000).toFixed(3)}`,
  )
}

// Opens `log` in `app`, runs the table node over it and answers its
// session and node ids.
export async function runTableNode(app, log) {
  const { fileId } = await app.call('open_file', { path: log })
  const sessionId = await app.call('ra_create_session', { fileId })
  const pattern = '^(\\S+) (\\S+) (\\S+) (\\S+) (\\S+) (\\S+) (\\S+)$'
  const nodeId = await app.call('ra_add_node', { sessionId, parentId: 'root', pattern, replacement: '', searchType: 'pcre2' })
  await app.call('ra_update_node', {
    sessionId, nodeId, pattern, replacement: '', searchType: 'pcre2', summary: 't',
    resultView: 'table', tableConfig: { tableName: 't', columns, subRowMode: false },
  })
  await app.call('ra_run', { sessionId, nodeId: 'root' })
  for (;;) {
    const status = await app.call('ra_get_run_status', { sessionId })
    if (!status?.running) break
    await new Promise((r) => setTimeout(r, 100))
  }
  return { sessionId, nodeId }
}
