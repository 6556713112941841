// The page's side of the automation bridge in test mode: a WebSocket to the
// back end (test port + 1) over which a test runs script in this page and
// lists or invokes the registered test controls.
import { bridgeToken } from '../bridge/core.js'
import { listControls, invokeControl } from './controls.js'

function toJsonValue(v) {
  if (v === undefined) return null
  try {
    return JSON.parse(JSON.stringify(v))
  } catch {
    return String(v)
  }
}

async function handle(msg) {
  switch (msg.type) {
    case 'eval': {
      // Indirect eval: the script runs in the page's global scope.
      const value = await (0, eval)(msg.script)
      return toJsonValue(value)
    }
    case 'listControls':
      return listControls()
    case 'invokeControl':
      invokeControl(msg.control, msg.value)
      return null
    default:
      throw new Error(`unknown automation request ${JSON.stringify(msg.type)}`)
  }
}

export function connectAutomation(port) {
  const url = `ws://${location.hostname}:${port + 1}/?token=${encodeURIComponent(bridgeToken())}`
  let ws
  const open = () => {
    ws = new WebSocket(url)
    ws.addEventListener('open', () => {
      ws.send(JSON.stringify({ type: 'hello', title: document.title, href: location.origin + location.pathname }))
    })
    ws.addEventListener('message', async (ev) => {
      let msg
      try {
        msg = JSON.parse(ev.data)
      } catch {
        return
      }
      let reply
      try {
        reply = { id: msg.id, ok: true, value: await handle(msg) }
      } catch (e) {
        reply = { id: msg.id, ok: false, error: String(e?.message ?? e) }
      }
      if (ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify(reply))
    })
    // 4000: a newer page took the bridge over; anything else: try again.
    ws.addEventListener('close', (ev) => {
      if (ev.code !== 4000) setTimeout(open, 1000)
    })
  }
  open()
}
