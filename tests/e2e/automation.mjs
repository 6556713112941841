// Drives a test-mode process through its automation bridge: the MCP
// endpoint on the test port, whose tools reach the page over the WebSocket
// on the next port.
import { spawn } from 'node:child_process'
import { createServer } from 'node:net'
import { binary, isolatedEnv, running, removeHome } from './harness.mjs'

function portFree(port) {
  return new Promise((resolve) => {
    const s = createServer()
    s.once('error', () => resolve(false))
    s.listen(port, '127.0.0.1', () => s.close(() => resolve(true)))
  })
}

// A port p such that p and p + 1 are both free just now.
export async function freePortPair() {
  for (let i = 0; i < 50; i++) {
    const p = await new Promise((resolve) => {
      const s = createServer()
      s.listen(0, '127.0.0.1', () => {
        const { port } = s.address()
        s.close(() => resolve(port))
      })
    })
    if (p < 65533 && (await portFree(p + 1))) return p
  }
  throw new Error('no two free neighbouring ports')
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

export class AutomatedApp {
  constructor(proc, home, port, token) {
    Object.assign(this, { proc, home, port, token, stderr: '', stdout: '' })
    this.exited = new Promise((r) => proc.on('close', (code, signal) => r({ code, signal })))
    this.nextId = 1
  }

  async rpc(method, params, { token = this.token, headers = {} } = {}) {
    const res = await fetch(`http://127.0.0.1:${this.port}/mcp`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}`, ...headers },
      body: JSON.stringify({ jsonrpc: '2.0', id: this.nextId++, method, params }),
    })
    return { status: res.status, body: res.status === 202 ? null : await res.json() }
  }

  // Calls a tool; answers { isError, value } where value is the parsed text
  // (or the raw content for images).
  async tool(name, args = {}) {
    const { status, body } = await this.rpc('tools/call', { name, arguments: args })
    if (status !== 200 || body.error) throw new Error(`tools/call ${name}: ${status} ${JSON.stringify(body)}`)
    const [first] = body.result.content
    if (first.type !== 'text') return { isError: body.result.isError, content: first }
    let value = first.text
    try {
      value = JSON.parse(first.text)
    } catch {
      // plain text
    }
    return { isError: body.result.isError, value }
  }

  // Waits (a bounded number of polls) until the page has connected.
  async waitForPage() {
    for (let i = 0; i < 300; i++) {
      try {
        const { isError, value } = await this.tool('page_status')
        if (!isError && value.connected) return value
      } catch {
        // the endpoint is not up yet, or not yet granted
      }
      if (this.proc.exitCode !== null) break
      await sleep(100)
    }
    throw new Error(`the page never connected to the automation bridge:\n${this.stderr}`)
  }

  async stop() {
    if (this.proc.exitCode === null && this.proc.signalCode === null) this.proc.kill('SIGTERM')
    await this.exited
    running.delete(this.proc)
    removeHome(this.home)
  }
}

// Starts sablemoor in test mode with the given page host.
export async function startAutomated({ shell, env = {}, args = [], token = 'automation-token-of-this-test' } = {}) {
  const port = await freePortPair()
  const extra = { SABLEMOOR_SHELL: shell, ...env }
  if (token) extra.SABLEMOOR_TEST_MODE_TOKEN = token
  const { env: fullEnv, home } = isolatedEnv(extra)
  const proc = spawn(binary, [`-enable_test_mode=${port}`, ...args], { env: fullEnv, stdio: ['ignore', 'pipe', 'pipe'] })
  running.add(proc)
  const app = new AutomatedApp(proc, home, port, token)
  proc.stdout.on('data', (d) => (app.stdout += d))
  proc.stderr.on('data', (d) => (app.stderr += d))
  return app
}

// A virtual X display of 1600 by 1000 (Xvfb picks its number); answers the
// process and the display's name (":N").
export async function startXvfb() {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  })
  running.add(proc)
  const display = await new Promise((resolve, reject) => {
    let text = ''
    proc.stdio[3].on('data', (d) => {
      text += d
      if (text.includes('\n')) resolve(`:${text.trim()}`)
    })
    proc.on('close', (code) => reject(new Error(`Xvfb ended with ${code}`)))
  })
  return { proc, display }
}
