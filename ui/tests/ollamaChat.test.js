// The chat window's rules: the conversation body, the events applied to the
// streamed answer (lines split across pieces included), the model-list
// outcomes, the advice for a model and the statistics line.
import { describe, expect, test } from 'vitest'
import {
  applyEvent, chatBody, createLineReader, eventOfLine, modelAdvice, modelListOutcome, statsLine, stoppedMessage, toolCallCount,
} from '../src/lib/ollamaChat.js'

const streamed = () => ({ role: 'assistant', content: '', toolCalls: [] })

describe('conversation body', () => {
  test('only user and assistant messages, guidelines trimmed or left out', () => {
    const messages = [
      { role: 'user', content: 'a', toolCalls: [] },
      { role: 'error', content: 'HTTP 500', toolCalls: [] },
      { role: 'assistant', content: 'b', toolCalls: [{ tool: 'x' }] },
    ]
    expect(chatBody({ model: 'm', messages, ollamaUrl: 'u', maxIterations: 7, guidelines: '  Be brief. \n' })).toEqual({
      model: 'm', messages: [{ role: 'user', content: 'a' }, { role: 'assistant', content: 'b' }], ollama_url: 'u', max_iterations: 7,
      system_append: 'Be brief.',
    })
    expect('system_append' in chatBody({ model: 'm', messages: [], ollamaUrl: 'u', maxIterations: 1, guidelines: ' \n ' })).toBe(false)
  })
})

describe('stream events', () => {
  test('lines split across pieces are read whole; comments and bad JSON are skipped', () => {
    const lines = []
    const feed = createLineReader((l) => lines.push(l))
    feed('data: {"type":"thi')
    feed('nking"}\n\n:\n\ndata: {bad\n')
    feed('data: {"type":"done"}\r\n')
    expect(lines).toEqual(['data: {"type":"thinking"}', '', ':', '', 'data: {bad', 'data: {"type":"done"}'])
    expect(lines.map(eventOfLine)).toEqual([{ type: 'thinking' }, null, null, null, null, { type: 'done' }])
  })

  test('events build the answer; a tool result goes to the latest running call of that name', () => {
    const m = streamed()
    const effects = [
      { type: 'thinking' },
      { type: 'turn_stats', prompt_tokens: 30, output_tokens: 120, total_tokens: 150, elapsed_ms: 2500, tok_per_sec: 48 },
      { type: 'tool_start', tool: 'get_tree', args: { a: 1 } },
      { type: 'tool_start', tool: 'get_tree', args: {} },
      { type: 'tool_done', tool: 'get_tree', result: 'second' },
      { type: 'tool_done', tool: 'nope', result: 'lost' },
      { type: 'changes_summary', changes: [{ action: 'added', icon: '➕', node_id: 'node_2', path: ['app.log', 'E'] }] },
      { type: 'changes_summary', changes: [] },
      { type: 'text_delta', content: 'Done' },
      { type: 'text_delta', content: '.' },
      { type: 'done' },
    ].map((e) => applyEvent(m, e))
    expect(effects[1]).toEqual({ tokens: 150 })
    expect(effects[2]).toEqual({ scroll: true })
    expect(m.content).toBe('Done.')
    expect(m.toolCalls).toEqual([
      { tool: 'get_tree', args: { a: 1 }, result: '', status: 'running' },
      { tool: 'get_tree', args: {}, result: 'second', status: 'done' },
    ])
    expect(m.changes).toHaveLength(1)
    expect(m.stats).toEqual({ promptTokens: 30, outputTokens: 120, totalTokens: 150, elapsedMs: 2500, tokPerSec: 48 })
    applyEvent(m, { type: 'error', message: 'Cannot reach Ollama: x' })
    expect(m).toMatchObject({ role: 'error', content: 'Cannot reach Ollama: x' })
  })

  test('the statistics time is the round trip since the question, unless the server counted more', () => {
    const shown = (reported, sentAt, now) => {
      const m = { ...streamed(), sentAt }
      applyEvent(m, { type: 'turn_stats', prompt_tokens: 1, output_tokens: 1, total_tokens: 2, elapsed_ms: reported, tok_per_sec: 0 }, now)
      return statsLine(m.stats).split('\u00a0')[0]
    }
    for (const [reported, sentAt, now, want] of [
      [0, 10_000, 11_600, ' ⏱ 1.6s '], // the server said nothing
      [undefined, 10_000, 11_600, ' ⏱ 1.6s '],
      [400, 10_000, 11_600, ' ⏱ 1.6s '], // its last request alone
      [2500, 10_000, 11_600, ' ⏱ 2.5s '], // its own count is longer
      [2500, undefined, 11_600, ' ⏱ 2.5s '], // no send time known
    ]) expect(shown(reported, sentAt, now), `${reported} ${sentAt}`).toBe(want)
  })

  test('stopping keeps what arrived', () => {
    expect(stoppedMessage(streamed()).content).toBe('_(stopped)_')
    expect(stoppedMessage({ ...streamed(), content: 'Half' }).content).toBe('Half\n\n_(stopped by user)_')
    expect(stoppedMessage({ ...streamed(), toolCalls: [{}] }).content).toBe('_(stopped by user)_')
  })
})

describe('model list', () => {
  const where = { base: 'http://localhost:7447', ollamaUrl: 'http://localhost:11434' }
  test.each([
    [200, '{"models":[{"name":"a"},{"name":"b"},{}]}', { models: ['a', 'b'] }],
    [200, '{}', { models: [] }],
    [200, 'nope', { error: 'Could not parse the model list returned by Ollama.' }],
    [401, '', { error: 'MCP server rejected the bearer token. Open Preferences → MCP Server to regenerate.' }],
    [403, '{"error":"guard says no"}', { error: 'guard says no' }],
    [403, '', { error: `Ollama URL 'http://localhost:11434' is not local. Enable "Allow non-localhost Ollama servers" in Preferences.` }],
    [502, '{"error":"x"}', { error: 'Cannot reach Ollama at http://localhost:11434 — is it running?' }],
    [500, '', { error: 'MCP returned HTTP 500.' }],
  ])('status %i', (status, body, outcome) => {
    expect(modelListOutcome(status, body, where)).toEqual(outcome)
  })
})

test('advice, statistics and the call count', () => {
  expect(modelAdvice('')).toBe('')
  expect(modelAdvice('Qwen2.5:7b')).toBe('')
  expect(modelAdvice('tinyllama')).toBe('')
  expect(modelAdvice('Phi3:mini')).toBe('⚠ Phi3:mini has limited tool-calling support and may describe steps instead of executing them. For best results try: qwen2.5, llama3.2, or mistral-nemo.')
  expect(statsLine({ elapsedMs: 2500, promptTokens: 1200, outputTokens: 30, totalTokens: 1230, tokPerSec: 48 })).toBe(
    ' ⏱ 2.5s \u00a0·\u00a0 📊 1,200 in + 30 out = 1,230 tokens  \u00a0·\u00a0 48 tok/s')
  expect(statsLine({ elapsedMs: 0, promptTokens: 1, outputTokens: 0, totalTokens: 1, tokPerSec: 0 })).toBe(
    ' ⏱ 0.0s \u00a0·\u00a0 📊 1 in + 0 out = 1 tokens ')
  expect([toolCallCount(1), toolCallCount(2)]).toEqual(['1 tool call', '2 tool calls'])
})
