// A stand-in for the model server, on 127.0.0.1 only: it answers the model
// list and chat requests from a script of replies (tool calls included),
// records every chat request it got, and can hold a reply back, keep
// silent, or trickle a reply that never ends.
import { createServer } from 'node:http'

export async function startFakeModelServer({ models = ['qwen2.5:7b', 'llama3.2:3b'] } = {}) {
  const requests = []
  const hits = []
  const script = []
  let tags = { status: 200, body: JSON.stringify({ models: models.map((name) => ({ name })) }) }
  const server = createServer((req, res) => {
    let body = ''
    req.on('data', (d) => (body += d))
    req.on('end', async () => {
      hits.push(`${req.method} ${req.url}`)
      const send = (status, text, type = 'application/json', headers = {}) => {
        res.writeHead(status, { 'Content-Type': type, ...headers })
        res.end(text)
      }
      if (req.method === 'GET' && req.url === '/api/tags') return send(tags.status, tags.body)
      if (req.method === 'POST' && req.url === '/api/chat') {
        requests.push(JSON.parse(body))
        const next = script.shift() ?? { message: { role: 'assistant', content: 'No more script.' } }
        // Holds the request open, answering nothing, until the client leaves.
        if (next.silent) return
        // Answers 200 and then one blank every `trickleMs`, never ending.
        if (next.trickleMs) {
          res.writeHead(200, { 'Content-Type': 'application/json' })
          const timer = setInterval(() => res.write(' '), next.trickleMs)
          res.on('close', () => clearInterval(timer))
          return
        }
        if (next.delayMs) await new Promise((r) => setTimeout(r, next.delayMs))
        if (next.status) return send(next.status, next.text ?? '', 'text/plain', next.headers)
        if (next.raw !== undefined) return send(200, next.raw)
        return send(200, JSON.stringify(next))
      }
      send(404, 'not found', 'text/plain')
    })
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const url = `http://127.0.0.1:${server.address().port}`
  return {
    url,
    requests,
    // Every request line it got ("GET /api/tags", …).
    hits,
    // Replies for the next chat requests, in order.
    reply(...items) {
      script.push(...items)
    },
    setTags(status, body) {
      tags = { status, body }
    },
    reset() {
      requests.length = 0
      hits.length = 0
      script.length = 0
    },
    close: () => new Promise((resolve) => {
      server.close(resolve)
      server.closeAllConnections()
    }),
  }
}

// A model reply that asks for tool calls.
export const toolCalls = (...calls) => ({
  message: {
    role: 'assistant',
    content: '',
    tool_calls: calls.map(([name, args]) => ({ function: { name, arguments: args } })),
  },
})
// A model reply with text only, and its statistics.
export const answer = (content, stats = {}) => ({ message: { role: 'assistant', content }, done: true, ...stats })
