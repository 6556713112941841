// Two runs at once for the tests and the bench of address space: a run of
// the interface (ra_run) and an agent's run (run_search polled with
// get_run_status), each over its own generated log and a tree of parallel
// branches with sub-branches.
import { join } from 'node:path'
import { writeLines } from './generated_logs.mjs'

const lineAt = (i) => `${['INFO', 'WARN', 'ERROR', 'DEBUG'][i % 4]} req=${i} svc=s${i % 13} user=u${i % 101} ms=${i % 997}`

async function tree(app, name, lines) {
  const path = join(app.home, name)
  await writeLines(path, lines, lineAt)
  const { fileId } = await app.call('open_file', { path })
  const sessionId = await app.call('ra_create_session', { fileId })
  const add = (parentId, pattern, replacement = '') =>
    app.call('ra_add_node', { sessionId, parentId, pattern, replacement, searchType: 'pcre2' })
  for (let b = 0; b < 6; ++b) {
    const top = await add('root', `svc=(s${b}\\d*) user=(u\\d+) ms=(\\d+)`, '$1 $2 $3')
    await add(top, '^(\\w+) u(\\d*7)', '<$1>')
    await add(top, ' (\\d{3})$')
  }
  return sessionId
}

// Sets up both trees over logs of `lines` lines on a program whose agent
// server listens on `port` with `token`; answers `round()`, which runs
// both at once and answers the error texts of those that failed.
export async function concurrentRuns(app, port, token, lines) {
  const agent = async (name, args) => {
    const res = await fetch(`http://127.0.0.1:${port}/tools/${name}`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    })
    const body = await res.json()
    if (res.status !== 200) throw new Error(body.error)
    return typeof body.result === 'string' && Object.keys(body).length === 1 ? JSON.parse(body.result) : body
  }
  const bridgeSession = await tree(app, 'a.log', lines)
  const agentSession = await tree(app, 'b.log', lines)
  const agentRun = async () => {
    const { run_id } = await agent('run_search', { session_id: agentSession, node_id: 'root' })
    for (;;) {
      const s = await agent('get_run_status', { run_id })
      if (s.status !== 'running') {
        if (s.status !== 'done') throw new Error(s.error ?? JSON.stringify(s))
        return
      }
      await new Promise((r) => setTimeout(r, 50))
    }
  }
  return async function round() {
    const answers = await Promise.allSettled([app.call('ra_run', { sessionId: bridgeSession, nodeId: 'root' }), agentRun()])
    return answers.filter((a) => a.status === 'rejected').map((a) => String(a.reason?.message ?? a.reason))
  }
}
