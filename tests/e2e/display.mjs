// A virtual X display for the tests of the WebKitGTK window: Xvfb picks
// its own display number and tells it on a descriptor.
import { spawn, execFileSync } from 'node:child_process'
import { running } from './harness.mjs'
import { startAutomated } from './automation.mjs'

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

// The program in its desktop window on a virtual display of its own, driven
// through the automation bridge. `start()` answers the program once its page
// is up; `stop()` ends what `start()` got to start, the program first.
export function windowOnDisplay() {
  const w = {
    app: null,
    display: null,
    async start() {
      w.display = await startVirtualDisplay()
      w.app = await startAutomated({ shell: 'window', env: { DISPLAY: w.display.display, WAYLAND_DISPLAY: '' } })
      await w.app.waitForPage()
      return w.app
    },
    async stop() {
      await w.app?.stop()
      w.display?.stop()
    },
  }
  return w
}
