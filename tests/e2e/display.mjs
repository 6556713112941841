// A virtual X display for the tests of the WebKitGTK window: Xvfb picks
// its own display number and tells it on a descriptor.
import { spawn, execFileSync } from 'node:child_process'
import { running } from './harness.mjs'

export function hasXvfb() {
  try {
    execFileSync('sh', ['-c', 'command -v Xvfb'])
    return true
  } catch {
    return false
  }
}

// Answers { display, stop } once the display is up.
export async function startVirtualDisplay(screen = '1600x1000x24') {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] })
  running.add(xvfb)
  const display = await new Promise((resolve, reject) => {
    let text = ''
    xvfb.stdio[3].on('data', (d) => {
      text += d
      if (text.includes('\n')) resolve(`:${text.trim()}`)
    })
    xvfb.on('close', (code) => reject(new Error(`Xvfb ended with ${code}`)))
  })
  return {
    display,
    stop() {
      xvfb.kill('SIGTERM')
      running.delete(xvfb)
    },
  }
}
