// Black-box harness: starts the built `sablemoor` without a page host
// (SABLEMOOR_SHELL=none), reads the interface address it prints, and talks
// to it over the bridge like the page does. Every process gets its own
// HOME, preferences, cache and temporary folders.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import net from 'node:net'
import { mkdtempSync, rmSync, mkdirSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..')
export const buildDir = process.env.BUILD_DIR ? resolve(process.env.BUILD_DIR) : join(repoRoot, 'build')
export const binary = process.env.SABLEMOOR_BIN ?? join(buildDir, 'sablemoor')

export const running = new Set()
process.on('exit', () => {
  for (const p of running) p.kill('SIGKILL')
})

// Removes a process's home. The program ends its headless browser (the
// whole process group) before it exits, so nothing writes there any more:
// a folder that cannot be removed is a fault of the program.
export function removeHome(home) {
  rmSync(home, { recursive: true, force: true })
}

export function isolatedEnv(extra) {
  const home = mkdtempSync(join(tmpdir(), 'sablemoor-e2e-'))
  for (const d of ['prefs', 'cache', 'tmp']) mkdirSync(join(home, d))
  const env = {
    ...process.env,
    HOME: home,
    WOX_TV_PREFS_DIR: join(home, 'prefs'),
    WOX_TV_CACHE_DIR: join(home, 'cache'),
    TMPDIR: join(home, 'tmp'),
    XDG_RUNTIME_DIR: home,
    SABLEMOOR_SHELL: 'none',
    ...extra,
  }
  return { env, home }
}

// Runs sablemoor to its end (for command-line cases); answers its exit code
// and output.
export function runSablemoor(args = [], { env = {}, input } = {}) {
  const { env: fullEnv, home } = isolatedEnv(env)
  return new Promise((resolveRun, reject) => {
    const proc = spawn(binary, args, { env: fullEnv, stdio: ['pipe', 'pipe', 'pipe'] })
    let stdout = ''
    let stderr = ''
    proc.stdout.on('data', (d) => (stdout += d))
    proc.stderr.on('data', (d) => (stderr += d))
    proc.on('error', reject)
    proc.on('close', (code, signal) => {
      try {
        removeHome(home)
      } catch (e) {
        reject(e)
        return
      }
      resolveRun({ code, signal, stdout, stderr })
    })
    proc.stdin.end(input ?? '')
  })
}

// Answers as `App.invoke` gives them: 200 with the command's answer, or 400
// with its error text.
export const ok = (body) => ({ status: 200, body })
export const err = (error) => ({ status: 400, body: { error } })

// Calls each [name, args, expected] in turn and checks the whole answer; args
// may be a function, read only when its step is reached.
export async function expectAnswers(app, steps) {
  for (const [name, args, expected] of steps) {
    const got = await app.invoke(name, typeof args === 'function' ? args() : args)
    assert.deepEqual(got, expected, `${name} ${JSON.stringify(args)}`)
  }
}

// A loopback port that was free a moment ago.
export async function freePort() {
  const s = net.createServer()
  await new Promise((r) => s.listen(0, '127.0.0.1', r))
  const { port } = s.address()
  await new Promise((r) => s.close(r))
  return port
}

// Waits until `pred()` holds, failing after `ms` with what it waited for.
export async function until(pred, what, ms = 10000) {
  const end = Date.now() + ms
  while (!pred()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await new Promise((r) => setTimeout(r, 20))
  }
}

// Reads `read()` until `ok(value)` holds and answers that value; after `ms`
// it answers the last value read, so the caller's own assertion shows what
// was there. The limit is a time, not a number of tries: each try costs
// more on a busy machine.
export async function settled(read, ok, ms = 30000) {
  const end = Date.now() + ms
  for (;;) {
    const v = await read()
    if (ok(v) || Date.now() > end) return v
    await new Promise((r) => setTimeout(r, 50))
  }
}

export class App {
  constructor(proc, home) {
    this.proc = proc
    this.home = home
    this.stdoutText = ''
    this.stderrText = ''
    this.exited = new Promise((r) => proc.on('close', (code, signal) => r({ code, signal })))
  }

  get stdout() {
    return this.stdoutText
  }
  get stderr() {
    return this.stderrText
  }

  headers(extra = {}) {
    return { Authorization: `Bearer ${this.token}`, 'Content-Type': 'application/json', ...extra }
  }

  // A raw request to the bridge (path relative to the origin).
  fetch(path, init = {}) {
    return fetch(this.origin + path, init)
  }

  // POST /ipc/<name>: answers { status, body } whatever the outcome.
  async invoke(name, args = {}) {
    const res = await this.fetch(`/ipc/${encodeURIComponent(name)}`, {
      method: 'POST',
      headers: this.headers(),
      body: JSON.stringify(args),
    })
    return { status: res.status, body: await res.json() }
  }

  // Like the page's invoke: the answer, or a thrown Error with the text.
  async call(name, args = {}) {
    const { status, body } = await this.invoke(name, args)
    if (status !== 200) throw new Error(body?.error ?? `status ${status}`)
    return body
  }

  // Opens the event stream; `ready` settles once the server has it.
  events() {
    const controller = new AbortController()
    const frames = []
    const waiters = []
    let readyResolve
    const ready = new Promise((r) => (readyResolve = r))
    const pump = async () => {
      const res = await this.fetch(`/ipc/events?token=${encodeURIComponent(this.token)}`, {
        signal: controller.signal,
      })
      const reader = res.body.getReader()
      const decoder = new TextDecoder()
      let buf = ''
      for (;;) {
        const { value, done } = await reader.read()
        if (done) return
        buf += decoder.decode(value, { stream: true })
        let cut
        while ((cut = buf.indexOf('\n\n')) >= 0) {
          const block = buf.slice(0, cut)
          buf = buf.slice(cut + 2)
          if (block.startsWith(':')) {
            readyResolve()
            continue
          }
          const data = block
            .split('\n')
            .filter((l) => l.startsWith('data: '))
            .map((l) => l.slice(6))
            .join('\n')
          frames.push(JSON.parse(data))
          for (const w of [...waiters]) w()
        }
      }
    }
    pump().catch(() => {})
    return {
      ready,
      frames,
      // Resolves with the first frame (old or new) for which pred is true.
      next(pred = () => true) {
        return new Promise((resolveNext) => {
          const check = () => {
            const f = frames.find(pred)
            if (!f) return false
            waiters.splice(waiters.indexOf(check), 1)
            resolveNext(f)
            return true
          }
          waiters.push(check)
          check()
        })
      },
      close: () => controller.abort(),
    }
  }

  async stop() {
    if (this.proc.exitCode === null && this.proc.signalCode === null) this.proc.kill('SIGTERM')
    await this.exited
    running.delete(this.proc)
    removeHome(this.home)
  }
}

// Starts sablemoor and waits for the line
// "Sablemoor interface: http://127.0.0.1:<port>/#token=<token>".
export async function startSablemoor({ args = [], env = {}, startupMs = 20000 } = {}) {
  const { env: fullEnv, home } = isolatedEnv(env)
  const proc = spawn(binary, args, { env: fullEnv, stdio: ['ignore', 'pipe', 'pipe'] })
  running.add(proc)
  const app = new App(proc, home)
  proc.stderr.on('data', (d) => (app.stderrText += d))
  await new Promise((resolveStart, reject) => {
    const timer = setTimeout(() => reject(new Error(`no interface line within ${startupMs} ms:\n${app.stderrText}`)), startupMs)
    proc.on('error', reject)
    proc.on('close', (code) => {
      clearTimeout(timer)
      if (app.url) return
      running.delete(proc)
      removeHome(home)
      reject(new Error(`sablemoor ended with ${code} before printing its address:\n${app.stderrText}`))
    })
    proc.stdout.on('data', (d) => {
      app.stdoutText += d
      const m = /^Sablemoor interface: (http:\/\/127\.0\.0\.1:(\d+))\/#token=([0-9a-f]+)$/m.exec(app.stdoutText)
      if (m) {
        clearTimeout(timer)
        app.url = `${m[1]}/#token=${m[3]}`
        app.origin = m[1]
        app.port = Number(m[2])
        app.token = m[3]
        resolveStart()
      }
    })
  })
  return app
}

// A program with its agent server started on a free loopback port and the
// conversation-history node left out (node ids stay those the tests name).
export async function startWithAgentServer(env = {}) {
  const app = await startSablemoor({ env: { DBUS_SESSION_BUS_ADDRESS: '', ...env } })
  const port = await freePort()
  await app.call('mcp_start', { port })
  const { token } = await app.call('mcp_status')
  await app.call('mcp_set_llm_history_enabled', { enabled: false })
  return { app, port, token }
}
