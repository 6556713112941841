// The pattern tool commands over the bridge on a fixture log: proposals
// from the source itself and from a node's rows, merging, automatic
// merging and suggested searches; every proposed pattern compiles in both
// engines and matches the example it came from.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { repoRoot, startSablemoor } from './harness.mjs'

const logPath = join(repoRoot, 'tests/fixtures/pattern_tools/app.log')
const noStructure =
  'The selected patterns share no common structure in their example lines — try selecting patterns whose example lines start with the same tokens (e.g. same keyword, identifier, or punctuation sequence)'

let app
let sessionId
before(async () => {
  app = await startSablemoor()
  const { fileId } = await app.call('open_file', { path: logPath })
  sessionId = await app.call('ra_create_session', { fileId })
})
after(async () => {
  await app?.stop()
})

// Each pattern is run as a node of the second engine over a file of the
// examples; its rows must hold its own example.
let examplesFiles = 0
async function assertBothEngines(proposals) {
  const content = proposals.map((p) => p.example).join('\n') + '\n'
  const path = join(app.home, `examples-${++examplesFiles}.log`)
  writeFileSync(path, content)
  const { fileId } = await app.call('open_file', { path })
  const sid = await app.call('ra_create_session', { fileId })
  const nodes = []
  for (const p of proposals) {
    const test = await app.call('ra_test_regex', { pattern: p.regex, text: p.example })
    assert.equal(test.error, null, p.regex)
    assert.equal(test.matched, true, `built-in engine: ${p.regex} on ${p.example}`)
    nodes.push(await app.call('ra_add_node', { sessionId: sid, parentId: 'root', pattern: p.regex, replacement: '', searchType: 'ripGrepPcre2' }))
  }
  await app.call('ra_run', { sessionId: sid, nodeId: 'root' })
  for (let i = 0; i < proposals.length; i++) {
    const rows = await app.call('ra_get_results', { sessionId: sid, nodeId: nodes[i], offset: 0, limit: 100 })
    assert.ok(rows.some((r) => r.originalText === proposals[i].example), `PCRE2: ${proposals[i].regex}`)
  }
}

test('discovery on the root reads the source and proposes exact patterns', async () => {
  const got = await app.call('ra_discover_patterns', { sessionId, nodeId: 'root' })
  assert.deepEqual(got.map((p) => [p.example, p.count, p.confidence]), [
    ['2024-03-12 10:00:00 INFO user alice0 logged in from 10.0.0.0', 6, 1],
    ['2024-03-12 10:01:00 ERROR disk /dev/sda0 failed after 0.5 s', 5, 1],
    ['GET /static/app0.js 200 100', 4, 1],
    ['Größe: 40 Blöcke — fertig', 3, 1],
  ])
  assert.deepEqual(got[3], {
    regex: '^Größe:\\s+(?P<n>\\d+)\\s+Blöcke\\s+—\\s+fertig$',
    example: 'Größe: 40 Blöcke — fertig',
    count: 3,
    confidence: 1.0,
    sigParts: ['L:Gr', 'L:ö', 'L:ß', 'L:e', 'L::', 'S', 'V:int', 'S', 'L:Bl', 'L:ö', 'L:cke', 'S', 'L:—', 'S', 'L:fertig'],
    isMerged: false,
  })
  await assertBothEngines(got)

  assert.deepEqual(await app.call('ra_discover_patterns', { sessionId, nodeId: 'root', maxLines: 0 }), [])
  assert.equal((await app.call('ra_discover_patterns', { sessionId, nodeId: 'root', maxLines: 6, minClusterSize: 1 })).length, 1)
  assert.deepEqual(await app.invoke('ra_discover_patterns', { sessionId: 'ra_99', nodeId: 'root' }),
    { status: 400, body: { error: "Session 'ra_99' not found" } })
})

test('discovery and suggestions on a node use its rows', async () => {
  const nodeId = await app.call('ra_add_node', { sessionId, parentId: 'root', pattern: '(INFO|ERROR)', replacement: '', searchType: 'pcre2' })
  assert.deepEqual(await app.invoke('ra_discover_patterns', { sessionId, nodeId }),
    { status: 400, body: { error: 'No results on this node — run a search first, then Discover Patterns.' } })
  await app.call('ra_run', { sessionId, nodeId: 'root' })
  const got = await app.call('ra_discover_patterns', { sessionId, nodeId, maxClusters: 1 })
  assert.deepEqual(got.map((p) => p.count), [6])

  const args = { sessionId, nodeId, offset: 0, limit: 0, randomCount: 8, randomSeed: 7 }
  const a = await app.call('ra_suggest_searches', args)
  const b = await app.call('ra_suggest_searches', args)
  assert.deepEqual(a.root.sampleLines, b.root.sampleLines)
  assert.equal(a.sampledLineCount, 8)
  assert.deepEqual(Object.keys(a), ['root', 'notes', 'sampledLineCount'])
  assert.deepEqual(Object.keys(a.root), ['key', 'parentKey', 'depth', 'summary', 'searchPattern', 'clusterKey',
    'clusterSize', 'sampleLines', 'children', 'patternValid', 'patternWarn'])
  assert.equal(a.root.parentKey, null)
  assert.ok(a.root.children.length >= 2)
  for (const child of a.root.children) {
    assert.equal(child.patternValid, true)
    assert.equal(child.patternWarn, null)
    assert.match(child.key, /^sug-\d+$/)
  }
  const all = await app.call('ra_suggest_searches', { sessionId, nodeId, offset: 0, limit: 0, randomCount: 0 })
  assert.equal(all.sampledLineCount, 11)
  assert.deepEqual(await app.invoke('ra_suggest_searches', { sessionId, nodeId, offset: 30, limit: 0, randomCount: 0 }),
    { status: 400, body: { error: 'No results to analyse — run the parent search first.' } })
  assert.equal((await app.invoke('ra_suggest_searches', { sessionId, nodeId, limit: 0, randomCount: 0 })).status, 400)
})

test('merging chosen proposals and merging neighbours', async () => {
  const merged = await app.call('ra_merge_patterns', { patterns: [
    { example: 'user alice logged in', count: 2, sigParts: ['L:user', 'S', 'V:ident'] },
    { example: 'user bob logged out', count: 2.5 },
  ] })
  assert.deepEqual(merged, {
    regex: '^user\\s+(?P<id>[A-Za-z_]\\w*)\\s+logged\\s+(?P<id2>[A-Za-z_]\\w*).*',
    example: 'user alice logged in',
    count: 2,
    confidence: 1.0,
    sigParts: ['L:user', 'S', 'V:ident', 'S', 'L:logged', 'S', 'V:ident'],
    isMerged: true,
  })
  for (const patterns of [[], [{ example: 'a' }], [
    { example: 'GET /a 200', sigParts: ['L:GET', 'S', 'V:dirpath', 'S', 'V:int'] },
    { example: 'POST /b 404', sigParts: ['L:POST', 'S', 'V:dirpath', 'S', 'V:int'] },
  ]]) {
    assert.deepEqual(await app.invoke('ra_merge_patterns', { patterns }), { status: 400, body: { error: noStructure } })
  }

  const auto = await app.call('ra_auto_merge_patterns', { patterns: [
    { regex: 'a', example: 'ERROR 1', count: 1, sigParts: ['L:ERROR', 'S', 'V:int'] },
    { regex: 'b', example: 'ERROR 2.5', count: -5, confidence: 0.5, sigParts: ['L:ERROR', 'S', 'V:float'] },
    { regex: 7, example: 'dropped' },
    { regex: 'c', example: 'INFO x', count: 3, sigParts: ['L:INFO', 'S', 'L:x'] },
  ] })
  assert.deepEqual(auto, [
    { regex: '^ERROR.*', example: 'ERROR 1', count: 1, confidence: 1.0, sigParts: ['L:ERROR'], isMerged: true },
    { regex: 'c', example: 'INFO x', count: 3, confidence: 1.0, sigParts: ['L:INFO', 'S', 'L:x'], isMerged: false },
  ])
  assert.deepEqual(await app.call('ra_auto_merge_patterns', { patterns: [] }), [])
  await assertBothEngines([merged])
})
