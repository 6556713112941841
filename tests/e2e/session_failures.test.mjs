// One failing or slow command spoils nothing else: under an address-space
// limit a page of a huge line and a report whose variable expands past the
// bound each answer their error and every session answers afterwards (the
// registry's lock is not poisoned), the agent server's page too; and while
// one session's large PDF renders, another session's command is answered.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import { readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startSablemoor, startWithAgentServer } from './harness.mjs'
import { writeLines } from './generated_logs.mjs'

const status = (pid) => readFileSync(`/proc/${pid}/status`, 'utf8')
const peakBytes = (pid) => Number(/^VmPeak:\s+(\d+) kB/m.exec(status(pid))[1]) * 1024
const prlimit = spawnSync('prlimit', ['--version'])

async function sessionOver(app, name, text) {
  const path = join(app.home, 'tmp', name)
  writeFileSync(path, text)
  const { fileId } = await app.call('open_file', { path })
  return app.call('ra_create_session', { fileId })
}

test('under an address-space limit a failed page and a report past the bound leave every session usable', {
  skip: prlimit.status === 0 ? false : 'prlimit is not installed',
}, async () => {
  const app = await startSablemoor()
  try {
    const huge = await sessionOver(app, 'huge.log', `short one\n${'x'.repeat(60 << 20)}\nshort two\n`)
    const nodeId = await app.call('ra_add_node', { sessionId: huge, parentId: 'root', pattern: 'x', replacement: '', searchType: 'pcre2' })
    await app.call('ra_run', { sessionId: huge, nodeId: 'root' })
    const other = await sessionOver(app, 'other.log', 'a\nb\n')
    const report = await app.call('ra_add_report', { sessionId: other, name: 'R' })
    const n = Number(report.slice(5))
    const [tmpl, gen] = [`node_${n + 1}`, `node_${n + 2}`]
    await app.call('ra_set_user_variable', { sessionId: other, name: 'big', value: 'v'.repeat(1 << 20) })
    await app.call('ra_set_template_doc', { sessionId: other, nodeId: tmpl, doc: `<p>${'{{var:big}}'.repeat(200)}</p>` })
    await app.call('ra_set_report_output_format', { sessionId: other, reportNodeId: report, outputFormat: 'html' })
    const trees = async () => [await app.invoke('ra_get_tree', { sessionId: huge }), await app.invoke('ra_get_tree', { sessionId: other })]
    const before = await trees()
    for (const t of before) assert.equal(t.status, 200, JSON.stringify(t.body))

    // A little room above what the process has needed so far: not enough
    // for a page that copies the 60 MB line several times over.
    const limit = peakBytes(app.proc.pid) + (96 << 20)
    // Only the soft limit, so that it can be lifted again below.
    const setLimit = (soft) => {
      const set = spawnSync('prlimit', ['--pid', String(app.proc.pid), `--as=${soft}:unlimited`])
      assert.equal(set.status, 0, String(set.stderr))
    }
    setLimit(limit)

    const page = await app.invoke('ra_get_results', { sessionId: huge, nodeId, offset: 0, limit: 1 })
    assert.equal(page.status, 400, 'the page of the 60 MB line cannot be made within the limit')
    assert.doesNotMatch(page.body.error, /Lock error/)
    const generated = await app.invoke('ra_generate_report', { sessionId: other, reportNodeId: report })
    assert.equal(generated.status, 400)
    assert.match(generated.body.error, /Report too large: its tokens and variables expand past 64 MiB/)

    // Every session still answers, with the state it had, once memory is
    // there again (the tree of the 60 MB line's session is itself a large
    // answer, which the limit need not leave room for).
    setLimit('unlimited')
    const after = await trees()
    assert.deepEqual(after.map((t) => t.status), [200, 200], JSON.stringify(after.map((t) => t.body)))
    const count = await app.invoke('ra_get_result_count', { sessionId: huge, nodeId })
    assert.deepEqual(count, { status: 200, body: 1 })
    const state = await app.call('ra_get_generated_report', { sessionId: other, nodeId: gen })
    assert.equal(state.status, 'error')
    assert.match(state.error, /Report too large/)
    assert.equal(app.proc.exitCode, null)
  } finally {
    await app.stop()
  }
})

test('under an address-space limit the agent\'s failed page answers its error text', {
  skip: prlimit.status === 0 ? false : 'prlimit is not installed',
}, async () => {
  const { app, port, token } = await startWithAgentServer()
  try {
    const session = await sessionOver(app, 'huge.log', `short one\n${'x'.repeat(60 << 20)}\nshort two\n`)
    const nodeId = await app.call('ra_add_node', { sessionId: session, parentId: 'root', pattern: 'x', replacement: '', searchType: 'pcre2' })
    await app.call('ra_run', { sessionId: session, nodeId: 'root' })
    const getResults = async () => {
      const res = await fetch(`http://127.0.0.1:${port}/tools/get_results`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify({ session_id: session, node_id: nodeId, limit: 1000000 }),
      })
      return { status: res.status, text: await res.text() }
    }
    const set = (soft) => assert.equal(spawnSync('prlimit', ['--pid', String(app.proc.pid), `--as=${soft}:unlimited`]).status, 0)
    set(peakBytes(app.proc.pid) + (96 << 20))
    const page = await getResults()
    set('unlimited')
    assert.equal(page.status, 400, page.text)
    assert.match(JSON.parse(page.text).error, /^Tool get_results failed: out of memory$/)
    // The registry is usable again once memory is there.
    assert.equal((await getResults()).status, 200)
  } finally {
    await app.stop()
  }
})

test('another session\'s command is answered while a large PDF report renders', async () => {
  const app = await startSablemoor()
  try {
    const path = join(app.home, 'tmp', 'many.log')
    await writeLines(path, 60000, (i) => `2026-12-29T10:00:${String(i % 60).padStart(2, '0')} host=web-${i % 97} request ${i} took ${i % 5000} ms`)
    const { fileId } = await app.call('open_file', { path })
    const big = await app.call('ra_create_session', { fileId })
    const nodeId = await app.call('ra_add_node', { sessionId: big, parentId: 'root', pattern: 'request', replacement: '', searchType: 'pcre2' })
    await app.call('ra_run', { sessionId: big, nodeId: 'root' })
    const report = await app.call('ra_add_report', { sessionId: big, name: 'R' })
    const tmpl = `node_${Number(report.slice(5)) + 1}`
    await app.call('ra_set_template_doc', { sessionId: big, nodeId: tmpl, doc: `<p>{{report:searchResults nodeId="${nodeId}"}}</p>` })
    const other = await sessionOver(app, 'other.log', 'a\nb\n')

    const order = []
    const rendering = app.invoke('ra_generate_report', { sessionId: big, reportNodeId: report }).then((r) => {
      order.push('report')
      return r
    })
    await new Promise((r) => setTimeout(r, 500))
    const tree = await app.invoke('ra_get_tree', { sessionId: other })
    order.push('tree')
    assert.equal(tree.status, 200, JSON.stringify(tree.body))
    const done = await rendering
    assert.equal(done.status, 200, JSON.stringify(done.body))
    assert.deepEqual(order, ['tree', 'report'], 'the other session waited for the render')
  } finally {
    await app.stop()
  }
})
