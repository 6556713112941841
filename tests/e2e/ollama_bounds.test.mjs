// The bounds of a chat turn against a model server of the test's own on
// 127.0.0.1: a turn answered at once ends when its client leaves, and both
// chat routes give up on a model server that keeps silent or trickles its
// reply, after the time-out set for the process (2 s here).
import { test, before, after, beforeEach } from 'node:test'
import assert from 'node:assert/strict'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { freePort, startSablemoor, until } from './harness.mjs'
import { startFakeModelServer, toolCalls } from './fake_model_server.mjs'

let app
let port
let token
let fake

const base = () => `http://127.0.0.1:${port}`
const auth = () => ({ Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' })
const silentFor = (url) => `error sending request: the model server sent nothing for 2 s for url (${url}/api/chat)`
const slowFor = (url) =>
  `error sending request: the model server's reply took longer than 2 s to arrive for url (${url}/api/chat)`
// Without a bound of its own a turn would wait far longer than this.
const bounded = { timeout: 30000 }

async function post(path, body) {
  const res = await fetch(base() + path, { method: 'POST', headers: auth(), body: JSON.stringify(body) })
  return { status: res.status, text: await res.text() }
}

before(async () => {
  fake = await startFakeModelServer()
  app = await startSablemoor({ env: { DBUS_SESSION_BUS_ADDRESS: '', SABLEMOOR_OLLAMA_TIMEOUT_SECS: '2' } })
  port = await freePort()
  await app.call('mcp_start', { port })
  token = (await app.call('mcp_status')).token
  const logPath = join(app.home, 'app.log')
  writeFileSync(logPath, 'INFO start\nERROR disk full\n')
  const { fileId } = await app.call('open_file', { path: logPath })
  await app.call('ra_create_session', { fileId })
  await app.call('mcp_set_llm_history_enabled', { enabled: false })
})

after(async () => {
  await app?.stop()
  await fake?.close()
})

beforeEach(() => fake.reset())

test('/ollama/chat ends its turn once its client has gone', bounded, async () => {
  // A model that asks for a tool every time, a little slowly.
  const ask = { ...toolCalls(['list_sessions', {}]), delayMs: 100 }
  fake.reply(...Array.from({ length: 400 }, () => ask))
  const abort = new AbortController()
  const pending = fetch(base() + '/ollama/chat', {
    method: 'POST', headers: auth(), signal: abort.signal,
    body: JSON.stringify({ model: 'm', ollama_url: fake.url, max_iterations: 1000, messages: [{ role: 'user', content: 'loop' }] }),
  }).catch(() => null)
  await until(() => fake.requests.length >= 3, 'a few model requests')
  abort.abort()
  await pending
  // The turn notices at its next step; after that no request follows.
  await new Promise((r) => setTimeout(r, 1500))
  const settled = fake.requests.length
  await new Promise((r) => setTimeout(r, 2000))
  assert.equal(fake.requests.length, settled, 'model requests went on after the client left')
  assert.ok(settled < 30, `${settled} model requests`)
})

test('both chat routes give up on a model server that keeps silent', bounded, async () => {
  fake.reply({ silent: true })
  const chat = await post('/ollama/chat', { model: 'm', ollama_url: fake.url, messages: [{ role: 'user', content: 'hi' }] })
  assert.equal(chat.status, 500)
  assert.deepEqual(JSON.parse(chat.text), { error: `Cannot reach Ollama at ${fake.url}: ${silentFor(fake.url)}` })

  fake.reply({ silent: true })
  const stream = await post('/ollama/stream', { model: 'm', ollama_url: fake.url, messages: [{ role: 'user', content: 'hi' }] })
  assert.equal(stream.status, 200)
  assert.equal(stream.text, 'data: {"type":"thinking"}\n\n' +
    `data: ${JSON.stringify({ message: `Cannot reach Ollama: ${silentFor(fake.url)}`, type: 'error' })}\n\n`)
})

test('a reply that trickles in a byte at a time is given up as well', bounded, async () => {
  fake.reply({ trickleMs: 300 })
  const chat = await post('/ollama/chat', { model: 'm', ollama_url: fake.url, messages: [{ role: 'user', content: 'hi' }] })
  assert.equal(chat.status, 500)
  assert.deepEqual(JSON.parse(chat.text), { error: `Cannot reach Ollama at ${fake.url}: ${slowFor(fake.url)}` })
})
