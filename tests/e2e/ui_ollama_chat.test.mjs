// The chat window in a real browser against the tests' own model server on
// 127.0.0.1: it lists the models, streams the answer of a turn in which the
// model calls test_regex, and shows the tool badge and the call's details.
// Screenshots go to a printed folder outside the repository
// (SABLEMOOR_UI_SHOTS names another).
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { freePort } from './harness.mjs'
import { watchPageProblems, browserFixture, openSession as openLogSession } from './browser.mjs'
import { answer, startFakeModelServer, toolCalls } from './fake_model_server.mjs'

let fake
let mcpPort
const fx = browserFixture({
  shots: 'ui-chat',
  log: { file: 'app.log', text: 'INFO start\nERROR disk full\nINFO done\n' },
  setup: async ({ app }) => {
    fake = await startFakeModelServer()
    mcpPort = await freePort()
    await app.call('mcp_start', { port: mcpPort })
  },
  afterStop: () => fake?.close(),
})
const { skip, shots } = fx

const visible = (page, sel) => page.locator(`${sel}:visible`)

// Loads the page and opens the log in a new session; the problems seen on
// the page, but for the model list asked of the default address, where
// nothing listens.
async function openSession(page) {
  const defaultList = (url, status) => status === 502 && url.includes('/ollama/models?url=http%3A%2F%2Flocalhost%3A11434')
  const problems = watchPageProblems(page, defaultList)
  await page.goto(fx.app.url)
  await openLogSession(page, fx.logPath)
  return problems
}

test('the chat window streams an answer with its tool call', { skip, timeout: 120000 }, async () => {
  const context = await fx.browser.newContext({ viewport: { width: 1300, height: 900 } })
  const page = await context.newPage()
  // Opening asks the default address on this machine, where nothing listens.
  const problems = await openSession(page)

  const chatButton = visible(page, '[title="Chat with the LLM about this workspace"]')
  await chatButton.waitFor({ timeout: 15000 })
  await chatButton.click()
  const dialog = page.locator('[data-test="ollama-chat"]')
  await dialog.getByText('Ask anything about your log sessions.').waitFor()
  await dialog.locator('[data-test="chat-error"]').getByText('Cannot reach Ollama at http://localhost:11434 — is it running?').waitFor()
  await dialog.getByTitle('Ollama URL').click()
  await dialog.locator('[data-test="chat-url"]').fill(fake.url)
  await dialog.getByRole('button', { name: 'Connect' }).click()
  await dialog.locator('[data-test="chat-model"]').getByText('qwen2.5:7b').waitFor()

  fake.reply(
    { ...toolCalls(['test_regex', { pattern: 'ERROR (\\w+)', lines: ['ERROR disk full'] }]), prompt_eval_count: 40, eval_count: 12, total_duration: 600_000_000 },
    { ...answer('Done. The pattern captures "disk".'), prompt_eval_count: 90, eval_count: 20, total_duration: 1_000_000_000, delayMs: 300 },
  )
  await dialog.locator('[data-test="chat-input"]').fill('Does ERROR (\\w+) match?')
  await dialog.locator('[data-test="chat-input"]').press('Enter')

  // While the second reply is held back the tool badge is already there.
  await dialog.locator('[data-test="chat-tool-badge"]').getByText('test_regex').waitFor()
  const last = dialog.locator('[data-test="chat-bubble"][data-role="assistant"]').last()
  await last.getByText('Done. The pattern captures "disk".').waitFor()
  await last.getByText('1 tool call').waitFor()
  // The server counted 1.0 s for its last request; the turn took longer only
  // on a slow machine.
  assert.ok(shownSeconds(await last.innerText()) >= 1.0, await last.innerText())
  await page.screenshot({ path: join(shots, 'chat-answer.png') })

  await last.getByText('1 tool call').click()
  await last.getByText('"capture_count": 1').waitFor()
  await page.screenshot({ path: join(shots, 'chat-tool-details.png') })

  assert.equal(fake.requests.length, 2)
  assert.deepEqual(fake.requests[0].messages.slice(1), [{ role: 'user', content: 'Does ERROR (\\w+) match?' }])
  assert.equal(fake.requests[1].messages.at(-1).role, 'tool')

  // A slow reply stopped by the user: the bubble says so and stays an answer.
  fake.reply({ ...answer('too late'), delayMs: 4000 })
  await dialog.locator('[data-test="chat-input"]').fill('Something slow')
  await dialog.locator('[data-test="chat-input"]').press('Enter')
  await dialog.getByTitle('Stop generation').click()
  await dialog.locator('[data-test="chat-bubble"][data-role="assistant"]').last().getByText('_(stopped)_').waitFor()
  await dialog.getByTitle('Send').waitFor()
  // The third request carried the whole conversation so far, without the tool messages of the window.
  assert.deepEqual(fake.requests[2].messages.slice(1).map((m) => m.role), ['user', 'assistant', 'user'])
  await page.screenshot({ path: join(shots, 'chat-stopped.png') })
  await dialog.getByTitle('Clear conversation').click()
  await dialog.getByText('Ask anything about your log sessions.').waitFor()

  // A server that counts no time: the footer shows the round trip.
  fake.reply({ ...answer('Quick.'), prompt_eval_count: 5, eval_count: 2, delayMs: 700 })
  await dialog.locator('[data-test="chat-input"]').fill('Anything?')
  await dialog.locator('[data-test="chat-input"]').press('Enter')
  const quick = dialog.locator('[data-test="chat-bubble"][data-role="assistant"]').last()
  await quick.getByText('Quick.').waitFor()
  assert.ok(shownSeconds(await quick.innerText()) >= 0.7, await quick.innerText())
  // The stopped request is the one aborted on purpose.
  assert.deepEqual(problems.filter((p) => !/^request failed: .*\/ollama\/stream net::ERR_ABORTED$/.test(p)), [])
  assert.equal(problems.length, 1)
  await context.close()
})

// The seconds of a bubble's statistics line.
function shownSeconds(text) {
  const m = /⏱ (\d+\.\d)s/.exec(text)
  assert.ok(m, `no statistics line in ${text}`)
  return Number(m[1])
}

test('a token made new after the page loaded is the one the chat sends', { skip, timeout: 120000 }, async () => {
  const context = await fx.browser.newContext({ viewport: { width: 1300, height: 900 } })
  const page = await context.newPage()
  const problems = await openSession(page)

  // The page read the preferences with the old token; the server now runs with another.
  const old = (await fx.app.call('mcp_status')).token
  await fx.app.call('mcp_stop')
  await fx.app.call('mcp_regenerate_token')
  await fx.app.call('mcp_start', { port: mcpPort })
  assert.notEqual((await fx.app.call('mcp_status')).token, old)

  const chatButton = visible(page, '[title="Chat with the LLM about this workspace"]')
  await chatButton.waitFor({ timeout: 15000 })
  await chatButton.click()
  const dialog = page.locator('[data-test="ollama-chat"]')
  await dialog.getByTitle('Ollama URL').click()
  await dialog.locator('[data-test="chat-url"]').fill(fake.url)
  await dialog.getByRole('button', { name: 'Connect' }).click()
  await dialog.locator('[data-test="chat-model"]').getByText('qwen2.5:7b').waitFor()
  fake.reply(answer('Still here.'))
  await dialog.locator('[data-test="chat-input"]').fill('Hello again')
  await dialog.locator('[data-test="chat-input"]').press('Enter')
  await dialog.locator('[data-test="chat-bubble"][data-role="assistant"]').last().getByText('Still here.').waitFor()
  assert.equal(await dialog.getByText('MCP server rejected the bearer token.', { exact: false }).count(), 0)
  assert.deepEqual(problems, [])
  await context.close()
})
