// The chat window's rules, apart from its view: the requests it sends to
// the agent server, the server-sent events read line by line and applied
// to the answer being streamed, the error texts of the model list, the
// tool-calling advice for a model and the statistics line.

export const DEFAULT_OLLAMA_URL = 'http://localhost:11434'

const GOOD_TOOL_MODELS = ['qwen2.5', 'qwen3', 'llama3.1', 'llama3.2', 'llama3.3', 'mistral-nemo', 'mistral-small', 'command-r', 'firefunction']
const POOR_TOOL_MODELS = ['mistral:7', 'mistral:latest', 'codellama', 'phi3', 'gemma:7']

export const TOKEN_REJECTED = 'MCP server rejected the bearer token. Open Preferences → MCP Server to regenerate.'

export function mcpBase(port) {
  return `http://localhost:${port}`
}

export function authHeaders(token) {
  return token ? { Authorization: `Bearer ${token}` } : {}
}

export function modelAdvice(model) {
  const name = String(model ?? '').toLowerCase()
  if (!name || GOOD_TOOL_MODELS.some((m) => name.includes(m))) return ''
  if (!POOR_TOOL_MODELS.some((m) => name.includes(m))) return ''
  return `⚠ ${model} has limited tool-calling support and may describe steps instead of executing them. For best results try: qwen2.5, llama3.2, or mistral-nemo.`
}

// The body of a conversation request.
export function chatBody({ model, messages, ollamaUrl, maxIterations, guidelines }) {
  const body = {
    model,
    messages: messages.filter((m) => m.role === 'user' || m.role === 'assistant').map((m) => ({ role: m.role, content: m.content })),
    ollama_url: ollamaUrl,
    max_iterations: maxIterations,
  }
  const extra = String(guidelines ?? '').trim()
  if (extra) body.system_append = extra
  return body
}

// What the model-list answer means: { models } or { error }.
export function modelListOutcome(status, bodyText, { base, ollamaUrl }) {
  if (status === 401) return { error: TOKEN_REJECTED }
  let parsed
  try {
    parsed = JSON.parse(bodyText)
  } catch {
    parsed = undefined
  }
  if (status === 403) {
    return {
      error: parsed?.error ?? `Ollama URL '${ollamaUrl}' is not local. Enable "Allow non-localhost Ollama servers" in Preferences.`,
    }
  }
  if (status === 502) return { error: `Cannot reach Ollama at ${ollamaUrl} — is it running?` }
  if (status < 200 || status > 299) return { error: `MCP returned HTTP ${status}.` }
  if (parsed === undefined) return { error: 'Could not parse the model list returned by Ollama.' }
  return { models: Array.isArray(parsed?.models) ? parsed.models.map((m) => m?.name).filter((n) => typeof n === 'string') : [] }
}

export function unreachableServer(base) {
  return `Cannot reach Sablemoor MCP server at ${base}. Open Preferences → MCP Server and click Start.`
}

// Splits arriving text into complete lines; the unfinished last line waits
// for the next piece.
export function createLineReader(onLine) {
  let pending = ''
  return (chunk) => {
    pending += chunk
    let cut
    while ((cut = pending.indexOf('\n')) !== -1) {
      const line = pending.slice(0, cut).replace(/\r$/, '')
      pending = pending.slice(cut + 1)
      onLine(line)
    }
  }
}

// The event of one line, or null for comments, other lines and bad JSON.
export function eventOfLine(line) {
  if (!line.startsWith('data: ')) return null
  try {
    const event = JSON.parse(line.slice(6))
    return event && typeof event === 'object' ? event : null
  } catch {
    return null
  }
}

// Applies one event to the message being streamed; answers what the
// window should do besides: { scroll, tokens }. `now` is the time of the
// event in milliseconds, read against the message's `sentAt`.
export function applyEvent(message, event, now = Date.now()) {
  switch (event.type) {
    case 'text_delta':
      message.content += String(event.content ?? '')
      return { scroll: true }
    case 'tool_start':
      message.toolCalls.push({ tool: event.tool, args: event.args, result: '', status: 'running' })
      return { scroll: true }
    case 'tool_done': {
      for (let i = message.toolCalls.length - 1; i >= 0; i--) {
        const call = message.toolCalls[i]
        if (call.tool === event.tool && call.status === 'running') {
          call.result = String(event.result ?? '')
          call.status = 'done'
          break
        }
      }
      return {}
    }
    case 'changes_summary':
      if (Array.isArray(event.changes) && event.changes.length) message.changes = [...(message.changes ?? []), ...event.changes]
      return {}
    case 'turn_stats':
      message.stats = {
        promptTokens: event.prompt_tokens,
        outputTokens: event.output_tokens,
        totalTokens: event.total_tokens,
        elapsedMs: turnMs(message, event.elapsed_ms, now),
        tokPerSec: event.tok_per_sec,
      }
      return { tokens: Number(event.total_tokens) || 0 }
    case 'error':
      message.role = 'error'
      message.content = String(event.message ?? '')
      return {}
    default:
      return {}
  }
}

// The time of the turn so far: the model server counts only its own work
// on the last request (or nothing, when it does not say), so the time since
// the question was sent wins when it is longer.
function turnMs(message, reported, now) {
  const own = Number(reported) || 0
  const sent = Number(message.sentAt)
  return sent > 0 && now > sent ? Math.max(own, now - sent) : own
}

// The message after the user stopped the request.
export function stoppedMessage(message) {
  if (message.content || message.toolCalls.length) {
    message.content = `${message.content}${message.content ? '\n\n' : ''}_(stopped by user)_`
  } else {
    message.content = '_(stopped)_'
  }
  return message
}

const grouping = (n) => Number(n ?? 0).toLocaleString()

export function statsLine(stats) {
  const seconds = (Number(stats.elapsedMs ?? 0) / 1000).toFixed(1)
  let line = ` ⏱ ${seconds}s \u00a0·\u00a0 📊 ${grouping(stats.promptTokens)} in + ${grouping(stats.outputTokens)} out = ${grouping(stats.totalTokens)} tokens `
  if (Number(stats.tokPerSec)) line += ` \u00a0·\u00a0 ${stats.tokPerSec} tok/s`
  return line
}

export function toolCallCount(n) {
  return `${n} tool ${n === 1 ? 'call' : 'calls'}`
}
