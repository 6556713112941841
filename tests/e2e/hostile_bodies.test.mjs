// Deep and hostile request bodies over the bridge: each is answered with a
// clear status, the process stays up, and the next ordinary call is
// answered. Then a nesting limit that writing and reading share: an edit
// deeper than a filter file may hold is refused, and what was saved loads
// back.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { startSablemoor } from './harness.mjs'

let app
before(async () => {
  app = await startSablemoor()
})
after(async () => {
  await app?.stop()
})

const deepArrays = (n, inner = '1') => '['.repeat(n) + inner + ']'.repeat(n)
const deepObjects = (n) => '{"a":'.repeat(n) + '1' + '}'.repeat(n)
// A conditional action whose `trueActions` hold one such action, `levels` deep.
const nestedAction = (levels) => {
  let a = { id: 'a0', actionType: 'toUpper', captureGroup: 1, params: {} }
  for (let i = 1; i <= levels; i++)
    a = { id: `a${i}`, actionType: 'conditional', captureGroup: 1, params: { trueActions: [a] } }
  return a
}

async function raw(name, body) {
  const res = await app.fetch(`/ipc/${name}`, { method: 'POST', headers: app.headers(), body })
  return { status: res.status, body: await res.json() }
}

test('deep and hostile bodies are answered and the process stays up', async () => {
  const tooDeep = { error: 'request body nests deeper than 128 levels' }
  const notJson = { error: 'request body is not valid JSON' }
  const cases = [
    ['ra_set_actions', `{"sessionId":"ra_1","nodeId":"n","actions":${deepArrays(5000)}}`, 400, tooDeep],
    ['ra_add_action', `{"sessionId":"ra_1","params":${deepObjects(5000)}}`, 400, tooDeep],
    ['apply_actions', `{"fileId":"f","actionTree":${deepObjects(200000)}}`, 400, tooDeep],
    ['prefs_save', `{"prefs":{"data":${deepObjects(3000)}}}`, 400, tooDeep],
    ['prefs_save', deepArrays(1000000), 400, tooDeep],
    ['ra_get_tree', deepArrays(128, '{}'), 400, null],  // within the limit: an ordinary argument error
    ['ra_get_tree', '[' .repeat(300000), 400, tooDeep],  // never closed
    ['ra_get_tree', '{"sessionId": "\\ud800"}', 400, null],
    ['ra_get_tree', '{"sessionId": 1e999}', 400, null],
    ['ra_get_tree', '{"sessionId": "a"} trailing', 400, notJson],
    ['ra_get_tree', Buffer.from([0x7b, 0x22, 0xff, 0xfe, 0x22, 0x3a, 0x31, 0x7d]), 400, notJson],
    ['ra_get_tree', '"a string"', 400, null],
  ]
  for (const [name, body, status, want] of cases) {
    const r = await raw(name, body)
    const what = `${name} ${String(body).slice(0, 40)}`
    assert.equal(r.status, status, what)
    assert.equal(typeof r.body.error, 'string', what)
    if (want) assert.deepEqual(r.body, want, what)
    // The next call is answered.
    assert.equal((await app.invoke('ra_create_session', { fileId: 'f' })).status, 200, what)
  }
  assert.equal(app.proc.exitCode, null)
  assert.equal(app.proc.signalCode, null)
})

test('an edit deeper than a filter file holds is refused; what was saved loads back', async () => {
  const sessionId = await app.call('ra_create_session', { fileId: 'f' })
  const nodeId = await app.call('ra_add_node', { sessionId, parentId: 'root', pattern: '(a)', replacement: '', searchType: 'pcre2' })
  // Find the deepest nesting that an edit still takes, then one more level.
  // The parameters of an added action sit deeper in a filter file than in
  // the request, so the request passes and the edit is refused.
  let fits = 0
  for (let levels = 1; levels < 200; levels++) {
    const r = await app.invoke('ra_add_action', {
      sessionId, nodeId, captureGroup: 1, actionType: 'conditional', params: nestedAction(levels).params,
    })
    if (r.status !== 200) {
      assert.equal(r.body.error, 'Actions nested too deeply to be saved: the filter file nests deeper than 128 levels')
      break
    }
    fits = levels
  }
  assert.ok(fits > 10 && fits < 199, `deepest edit taken: ${fits}`)
  // Setting the whole list is held to the same limit.
  const tooDeep = await app.invoke('ra_set_actions', { sessionId, nodeId, actions: [nestedAction(fits + 1)] })
  assert.equal(tooDeep.status, 400)
  // The refused edit left the last one in place, and it saves and loads back.
  const file = join(app.home, 'deep.tvfilter')
  assert.equal(await app.call('ra_save', { sessionId, filePath: file }), null)
  // The file is free for another session once its own is gone.
  assert.equal(await app.call('ra_remove_session', { sessionId }), null)
  const other = await app.call('ra_create_session', { fileId: 'f' })
  assert.equal(await app.call('ra_load', { sessionId: other, filePath: file }), null)
  const tree = await app.call('ra_get_tree', { sessionId: other })
  assert.ok(JSON.stringify(tree).includes('trueActions'))

  // Preferences: the deepest a request can carry saves and loads back; one
  // level more is refused and leaves the saved ones as they were.
  let data = 1
  for (let i = 0; i < 126; i++) data = { a: data }
  assert.equal(await app.call('prefs_save', { prefs: { data } }), null)
  assert.deepEqual((await app.call('prefs_load')).data, data)
  const r = await app.invoke('prefs_save', { prefs: { data: { a: data } } })
  assert.equal(r.status, 400)
  assert.equal(r.body.error, 'request body nests deeper than 128 levels')
  assert.deepEqual((await app.call('prefs_load')).data, data)
})
