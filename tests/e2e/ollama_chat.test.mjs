// The chat assistant's routes against a model server of the test's own on
// 127.0.0.1: the model list, a turn answered at once, a streamed turn with
// a tool call and its exact event lines, a tool the turn did not offer,
// and the conversation history with its rows and its rotation. Every
// address named here is a loopback one.
import { test, before, after, beforeEach } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readFileSync, statSync, writeFileSync, truncateSync, mkdirSync } from 'node:fs'
import { join, dirname } from 'node:path'
import { freePort, startSablemoor } from './harness.mjs'
import { answer, startFakeModelServer, toolCalls } from './fake_model_server.mjs'

let app
let port
let token
let fake
let S

const base = () => `http://127.0.0.1:${port}`
const auth = () => ({ Authorization: `Bearer ${token}` })

async function post(path, body, type = 'application/json') {
  const res = await fetch(base() + path, {
    method: 'POST',
    headers: { ...auth(), 'Content-Type': type },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  })
  return { status: res.status, type: res.headers.get('content-type'), text: await res.text(), headers: res.headers }
}

// The data lines of a finished stream, as sent.
async function streamLines(body) {
  const got = await post('/ollama/stream', body)
  assert.equal(got.status, 200)
  assert.equal(got.type, 'text/event-stream')
  assert.equal(got.headers.get('cache-control'), 'no-cache')
  assert.ok(got.text === '' || got.text.endsWith('\n\n'), got.text)
  return got.text.split('\n').filter((l) => l !== '')
}

const historyFile = () => join(app.home, 'tmp', `sablemoor-${process.getuid()}`, 'tarnvale_llmhistory', `${S}.llmhistory.jsonl`)
const historyTexts = () => readFileSync(historyFile(), 'utf8').trim().split('\n').map((l) => JSON.parse(l))

before(async () => {
  fake = await startFakeModelServer()
  app = await startSablemoor({ env: { DBUS_SESSION_BUS_ADDRESS: '' } })
  port = await freePort()
  await app.call('mcp_start', { port })
  token = (await app.call('mcp_status')).token
  const logPath = join(app.home, 'app.log')
  writeFileSync(logPath, 'INFO start\nERROR disk full\nINFO done\n')
  const { fileId } = await app.call('open_file', { path: logPath })
  S = await app.call('ra_create_session', { fileId })
})

after(async () => {
  await app?.stop()
  await fake?.close()
})

beforeEach(async () => {
  fake.reset()
  await app.call('mcp_set_llm_history_enabled', { enabled: false })
})

test('the model list is passed through, and an unreachable server answers 502', async () => {
  const list = await fetch(`${base()}/ollama/models?url=${encodeURIComponent(fake.url)}`, { headers: auth() })
  assert.equal(list.status, 200)
  assert.deepEqual(await list.json(), { models: [{ name: 'qwen2.5:7b' }, { name: 'llama3.2:3b' }] })

  fake.setTags(500, '{"error":"boom"}')
  const failing = await fetch(`${base()}/ollama/models?url=${encodeURIComponent(fake.url)}`, { headers: auth() })
  assert.equal(failing.status, 200)
  assert.deepEqual(await failing.json(), { error: 'boom' })
  fake.setTags(200, 'not json')
  const garbled = await fetch(`${base()}/ollama/models?url=${encodeURIComponent(fake.url)}`, { headers: auth() })
  assert.equal(garbled.status, 502)
  assert.deepEqual(await garbled.json(), { error: 'Ollama response error: error decoding response body' })
  fake.setTags(200, JSON.stringify({ models: [{ name: 'qwen2.5:7b' }, { name: 'llama3.2:3b' }] }))

  const closed = `http://127.0.0.1:${await freePort()}`
  const res = await fetch(`${base()}/ollama/models?url=${encodeURIComponent(closed)}`, { headers: auth() })
  assert.equal(res.status, 502)
  const { error } = await res.json()
  assert.ok(error.startsWith(`Cannot reach Ollama at ${closed}: `), error)
  assert.ok(error.endsWith(`for url (${closed}/api/tags)`), error)

  const credentials = `http://alice:s3cret@127.0.0.1:${await freePort()}`
  const hidden = await (await fetch(`${base()}/ollama/models?url=${encodeURIComponent(credentials)}`, { headers: auth() })).json()
  assert.ok(!hidden.error.includes('s3cret'), hidden.error)
  assert.ok(hidden.error.startsWith('Cannot reach Ollama at http://***@127.0.0.1:'), hidden.error)
})

test('chat bodies are refused by type and shape', async () => {
  const ok = { model: 'm', messages: [] }
  const cases = [
    [JSON.stringify(ok), 'text/plain', 415],
    ['{"model":"m","messages":[]} x', 'application/json', 400],
    ['{"messages":[]}', 'application/json', 422],
    ['{"model":"m","messages":[{"role":"user"},{"content":"x"}]}', 'application/json', 422],
    ['{"model":"m","messages":[],"max_iterations":2.5}', 'application/json', 422],
  ]
  for (const [body, type, status] of cases) {
    const got = await post('/ollama/chat', body, type)
    assert.equal(got.status, status, body)
    if (status === 422 && body.includes('content')) assert.match(got.text, /messages\[1\]: missing field `role`/)
  }
  assert.equal(fake.requests.length, 0)
})

test('/ollama/chat with no iterations sends nothing and answers empty', async () => {
  await app.call('mcp_set_llm_history_enabled', { enabled: true })
  const got = await post('/ollama/chat', {
    model: 'qwen2.5:7b', ollama_url: fake.url, max_iterations: 0, session_id: S,
    messages: [{ role: 'user', content: 'first' }, { role: 'assistant', content: 'x' }, { role: 'user', content: 'Hello there' }],
  })
  assert.equal(got.status, 200)
  assert.equal(got.type, 'application/json')
  assert.equal(got.text, '{"content":"","iterations":0,"model":"qwen2.5:7b","tool_calls_made":[]}')
  assert.equal(fake.requests.length, 0)
  const rows = historyTexts().slice(-2).map((r) => r.originalText)
  assert.deepEqual(rows, ['[user] Hello there', '[assistant] '])
})

test('/ollama/chat runs tool calls and answers with every call made', async () => {
  fake.reply(toolCalls(['test_regex', { pattern: 'ERROR (\\w+)', lines: ['ERROR disk'] }], ['no_such_tool', {}]), answer('All done.'))
  const got = await post('/ollama/chat', { model: 'm', ollama_url: fake.url, messages: [{ role: 'user', content: 'go' }] })
  assert.equal(got.status, 200)
  const body = JSON.parse(got.text)
  assert.deepEqual(Object.keys(body), ['content', 'iterations', 'model', 'tool_calls_made'])
  assert.equal(body.content, 'All done.')
  assert.equal(body.iterations, 2)
  assert.equal(body.tool_calls_made[0].tool, 'test_regex')
  assert.equal(JSON.parse(body.tool_calls_made[0].result).capture_count, 1)
  assert.equal(body.tool_calls_made[1].result, 'Tool error: Unknown tool: no_such_tool')
  // The second request holds the assistant message and two tool messages.
  assert.equal(fake.requests.length, 2)
  const tail = fake.requests[1].messages.slice(-3)
  assert.deepEqual(tail.map((m) => m.role), ['assistant', 'tool', 'tool'])
  assert.equal(tail[1].content, body.tool_calls_made[0].result)

  fake.reply({ status: 404, text: 'model "m" not found' })
  const missing = await post('/ollama/chat', { model: 'm', ollama_url: fake.url, messages: [] })
  assert.equal(missing.status, 500)
  assert.deepEqual(JSON.parse(missing.text), { error: 'Ollama HTTP 404 Not Found: model "m" not found' })
})

test('a streamed turn calls test_regex, then answers, with the exact event lines', async () => {
  const args = { lines: ['ERROR disk full', 'INFO done'], pattern: 'ERROR (\\w+)' }
  fake.reply(
    { ...toolCalls(['test_regex', args]), prompt_eval_count: 30, eval_count: 120, total_duration: 2_500_000_000 },
    answer('Done.', { prompt_eval_count: 10, eval_count: 0, total_duration: 999_999 }),
  )
  const lines = await streamLines({ model: 'qwen2.5:7b', ollama_url: fake.url, messages: [{ role: 'user', content: 'Test it' }] })
  assert.equal(fake.requests.length, 2)
  const toolMessage = fake.requests[1].messages.at(-1)
  assert.equal(toolMessage.role, 'tool')
  const result = JSON.parse(toolMessage.content)
  assert.equal(result.match_count, 1)
  assert.equal(result.capture_count, 1)
  const data = (value) => 'data: ' + JSON.stringify(value)
  assert.deepEqual(lines, [
    'data: {"type":"thinking"}',
    'data: {"elapsed_ms":2500,"output_tokens":120,"prompt_tokens":30,"tok_per_sec":48,"total_tokens":150,"type":"turn_stats"}',
    'data: {"args":{"lines":["ERROR disk full","INFO done"],"pattern":"ERROR (\\\\w+)"},"tool":"test_regex","type":"tool_start"}',
    data({ result: toolMessage.content, tool: 'test_regex', type: 'tool_done' }),
    'data: {"type":"thinking"}',
    'data: {"elapsed_ms":0,"output_tokens":0,"prompt_tokens":10,"tok_per_sec":0,"total_tokens":10,"type":"turn_stats"}',
    'data: {"content":"Done.","type":"text_delta"}',
    'data: {"type":"done"}',
  ])
  // The requests the model server got: four members, streaming off, the
  // offered tools, and the assistant message with its calls.
  const first = fake.requests[0]
  assert.deepEqual(Object.keys(first), ['messages', 'model', 'stream', 'tools'])
  assert.equal(first.stream, false)
  assert.ok(first.tools.some((t) => t.function.name === 'test_regex'))
  assert.ok(!first.tools.some((t) => t.function.name === 'delete_node'))
  assert.deepEqual(fake.requests[1].messages.at(-2), { content: '', role: 'assistant', tool_calls: [{ function: { arguments: args, name: 'test_regex' } }] })
})

test('a tool the conversation did not offer is refused and changes nothing', async () => {
  const tree = async () => JSON.parse((await post('/tools/get_tree', { session_id: S })).text)
  const before = await tree()
  fake.reply(toolCalls(['add_search', { session_id: S, parent_id: 'root', pattern: 'ERROR' }]), answer('ok'))
  const lines = await streamLines({ model: 'm', ollama_url: fake.url, messages: [{ role: 'user', content: 'add' }] })
  assert.ok(lines.includes(`data: {"result":"Error: Tool 'add_search' was not offered in this conversation","tool":"add_search","type":"tool_done"}`), lines.join('\n'))
  assert.ok(!lines.some((l) => l.includes('changes_summary')))
  assert.equal(fake.requests[1].messages.at(-1).content, "Error: Tool 'add_search' was not offered in this conversation")
  assert.deepEqual(await tree(), before)

  // Named in allowed_tools, the same call runs and is summarised.
  fake.reply(toolCalls(['add_search', { session_id: S, parent_id: 'root', pattern: 'ERROR', summary: 'Errors' }]), answer('ok'))
  const allowed = await streamLines({ model: 'm', ollama_url: fake.url, allowed_tools: ['add_search'], messages: [] })
  const summary = allowed.find((l) => l.includes('changes_summary'))
  assert.ok(summary, allowed.join('\n'))
  const { changes } = JSON.parse(summary.slice(6))
  assert.equal(changes.length, 1)
  assert.equal(changes[0].action, 'added')
  assert.equal(changes[0].icon, '\u2795')
  assert.deepEqual(changes[0].path, ['app.log', 'Errors'])
})

test('stream failures are events: unreachable server, bad status, no iterations', async () => {
  const closed = `http://127.0.0.1:${await freePort()}`
  const unreachable = await streamLines({ model: 'm', ollama_url: closed, messages: [] })
  assert.equal(unreachable.length, 2)
  assert.equal(unreachable[0], 'data: {"type":"thinking"}')
  const { message } = JSON.parse(unreachable[1].slice(6))
  assert.ok(message.startsWith('Cannot reach Ollama: '), message)

  fake.reply({ status: 404, text: 'no model' })
  assert.deepEqual(await streamLines({ model: 'm', ollama_url: fake.url, messages: [] }), [
    'data: {"type":"thinking"}',
    'data: {"message":"Ollama 404 Not Found: no model","type":"error"}',
  ])
  assert.deepEqual(await streamLines({ model: 'm', ollama_url: fake.url, max_iterations: 0, messages: [] }), [])
  assert.equal(fake.requests.length, 1)
})

test('history rows of a turn, and the file rotated at 32 MiB', async () => {
  await app.call('mcp_set_llm_history_enabled', { enabled: true })
  fake.reply(toolCalls(['test_regex', { pattern: 'x', lines: ['x'] }]), answer('Finished.'))
  await streamLines({ model: 'm', ollama_url: fake.url, session_id: S, messages: [{ role: 'user', content: 'Check x' }] })
  const file = historyFile()
  assert.equal(statSync(file).mode & 0o777, 0o600)
  assert.equal(statSync(dirname(file)).mode & 0o777, 0o700)
  const rows = historyTexts()
  const last = rows.slice(-4)
  assert.deepEqual(last.map((r) => r.originalText.split(' ')[0]), ['[user]', '[tool:test_regex]', '[result:test_regex]', '[assistant]'])
  assert.equal(last[0].originalText, '[user] Check x')
  assert.equal(last[3].originalText, '[assistant] Finished.')
  for (let i = 1; i < last.length; i++) assert.equal(last[i].lineNumber, last[i - 1].lineNumber + 1)
  assert.deepEqual(Object.keys(last[0]), ['lineNumber', 'originalText', 'displayText', 'decorations', 'captures', 'captureStyles'])

  // One byte short of the limit: no rotation; at the limit: rotated before
  // the line is written. A stream without iterations, on the active session
  // (no set_context call), writes the user line only.
  const rotated = file + '.1'
  const userOnly = (content) =>
    streamLines({ model: 'm', ollama_url: fake.url, max_iterations: 0, messages: [{ role: 'user', content }] })
  truncateSync(file, 32 * 1024 * 1024 - 1)
  await userOnly('u1')
  assert.ok(!existsSync(rotated))
  truncateSync(file, 32 * 1024 * 1024)
  await userOnly('u2')
  assert.equal(statSync(rotated).size, 32 * 1024 * 1024)
  assert.deepEqual(historyTexts().map((r) => r.originalText), ['[user] u2'])
  // An earlier rotated file is replaced.
  truncateSync(file, 32 * 1024 * 1024 + 5)
  await userOnly('u3')
  assert.equal(statSync(rotated).size, 32 * 1024 * 1024 + 5)
  assert.equal(fake.requests.length, 2)
})

test('a session saved to a filter file keeps its history in the private folder', async () => {
  const elsewhere = join(app.home, 'tmp', 'elsewhere')
  mkdirSync(elsewhere, { recursive: true })
  const logPath = join(app.home, 'second.log')
  writeFileSync(logPath, 'one\n')
  const { fileId } = await app.call('open_file', { path: logPath })
  const S2 = await app.call('ra_create_session', { fileId })
  // Saved before any history: the tree now records the filter file's folder.
  const saved = await post('/tools/save_session', { session_id: S2, file_path: join(elsewhere, 'tree.tvsession') })
  assert.equal(saved.status, 200, saved.text)
  await app.call('mcp_set_llm_history_enabled', { enabled: true })
  fake.reply(answer('c'))
  await streamLines({ model: 'm', ollama_url: fake.url, session_id: S2, messages: [{ role: 'user', content: 'u3' }] })
  assert.ok(!existsSync(join(elsewhere, `${S2}.llmhistory.jsonl`)))
  const file = join(dirname(historyFile()), `${S2}.llmhistory.jsonl`)
  const texts = readFileSync(file, 'utf8').trim().split('\n').map((l) => JSON.parse(l).originalText)
  assert.equal(texts.at(-1), '[assistant] c')
  assert.ok(texts.includes('[user] u3'))
})

test('a stream the client closes stops its turn where it waits', async () => {
  await app.call('mcp_set_llm_history_enabled', { enabled: true })
  const before = existsSync(historyFile()) ? historyTexts().length : 0
  fake.reply({ ...toolCalls(['test_regex', { pattern: 'x', lines: ['x'] }]), delayMs: 1500 }, answer('never'))
  const abort = new AbortController()
  const res = await fetch(base() + '/ollama/stream', {
    method: 'POST',
    headers: { ...auth(), 'Content-Type': 'application/json' },
    body: JSON.stringify({ model: 'm', ollama_url: fake.url, session_id: S, messages: [{ role: 'user', content: 'slow' }] }),
    signal: abort.signal,
  })
  const reader = res.body.getReader()
  const first = new TextDecoder().decode((await reader.read()).value)
  assert.equal(first, 'data: {"type":"thinking"}\n\n')
  abort.abort()
  await new Promise((r) => setTimeout(r, 3000))
  // The held-back reply arrived after the client left: no tool ran, no
  // second request, no answer in the history.
  assert.equal(fake.requests.length, 1)
  const added = historyTexts().slice(before).map((r) => r.originalText.split(' ')[0])
  assert.deepEqual(added, ['[tool:set_context]', '[result:set_context]', '[user]'])
})

test('a slow turn keeps its stream alive with a comment every 15 seconds', { timeout: 40000 }, async () => {
  fake.reply({ ...answer('late'), delayMs: 16000 })
  const lines = await streamLines({ model: 'm', ollama_url: fake.url, messages: [] })
  assert.deepEqual(lines, ['data: {"type":"thinking"}', ':', 'data: {"content":"late","type":"text_delta"}', 'data: {"type":"done"}'])
})

test('a refused address ends each route its own way before any contact', async () => {
  // No "://": the guard's parse message. Nothing is contacted.
  const url = 'localhost:11434'
  const message = `Cannot parse Ollama URL: ${url}`
  const list = await fetch(`${base()}/ollama/models?url=${encodeURIComponent(url)}`, { headers: auth() })
  assert.equal(list.status, 403)
  assert.deepEqual(await list.json(), { error: message })
  const chat = await post('/ollama/chat', { model: 'm', ollama_url: url, messages: [] })
  assert.equal(chat.status, 500)
  assert.equal(chat.text, JSON.stringify({ error: message }))
  assert.deepEqual(await streamLines({ model: 'm', ollama_url: url, messages: [] }), [
    'data: ' + JSON.stringify({ message, type: 'error' }),
  ])
  const big = await post('/ollama/chat', JSON.stringify({ model: 'm', messages: [], pad: 'x'.repeat(2 * 1024 * 1024) }))
  assert.equal(big.status, 413)
  assert.equal(fake.requests.length, 0)
})

test('a redirect of the model server is not followed', async () => {
  fake.reply({ status: 302, text: '', headers: { Location: `${fake.url}/elsewhere` } })
  assert.deepEqual(await streamLines({ model: 'm', ollama_url: fake.url, messages: [] }), [
    'data: {"type":"thinking"}',
    'data: {"message":"Ollama 302 Found: ","type":"error"}',
  ])
  assert.deepEqual(fake.hits, ['POST /api/chat'])
})
