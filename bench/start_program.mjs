// Starts the built program for a bench, under `prlimit --as=<asLimit>` when
// a limit is given, and answers its App once it printed its address.
import { spawn } from 'node:child_process'
import { App, binary, isolatedEnv, running } from '../tests/e2e/harness.mjs'

export function startProgram({ asLimit, env: extra = {} } = {}) {
  const { env, home } = isolatedEnv(extra)
  const [cmd, args] = asLimit ? ['prlimit', [`--as=${asLimit}`, '--', binary]] : [binary, []]
  const proc = spawn(cmd, args, { env, stdio: ['ignore', 'pipe', 'pipe'] })
  running.add(proc)
  const app = new App(proc, home)
  proc.stderr.on('data', (d) => (app.stderrText += d))
  return new Promise((resolveStart, reject) => {
    proc.on('close', (code, signal) => {
      if (!app.url) reject(new Error(`ended with ${code ?? signal} before its address:\n${app.stderrText}`))
    })
    proc.stdout.on('data', (d) => {
      app.stdoutText += d
      const m = /^Sablemoor interface: (http:\/\/127\.0\.0\.1:(\d+))\/#token=([0-9a-f]+)$/m.exec(app.stdoutText)
      if (m && !app.url) {
        app.url = m[0]
        app.origin = m[1]
        app.token = m[3]
        resolveStart(app)
      }
    })
  })
}
