// Command calls and the event stream of the bridge.

let token = null

export function bridgeToken() {
  if (token === null) {
    const m = /(?:^#|&)token=([^&]*)/.exec(globalThis.location?.hash ?? '')
    token = m ? decodeURIComponent(m[1]) : ''
  }
  return token
}

async function errorText(res) {
  try {
    const body = await res.json()
    if (body && typeof body.error === 'string') return body.error
  } catch {
    // not JSON: fall through to the status line
  }
  return `bridge answered ${res.status} ${res.statusText}`.trim()
}

// POSTs `args` to `path` and answers the JSON body; a failure rejects with
// the back end's error text as a plain string.
export async function post(path, args) {
  let res
  try {
    res = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${bridgeToken()}` },
      body: JSON.stringify(args ?? {}),
    })
  } catch (e) {
    throw `bridge unreachable: ${e?.message ?? e}`
  }
  if (!res.ok) throw await errorText(res)
  return res.json()
}

// Calls the command `name` with one object of camelCase arguments.
export function invoke(name, args) {
  return post(`/ipc/${encodeURIComponent(name)}`, args)
}

let source = null
let opened = null
const handlers = new Map()

function ensureStream() {
  if (source) return opened
  source = new EventSource(`/ipc/events?token=${encodeURIComponent(bridgeToken())}`)
  // Settles on the first open, or on the first failure (the browser keeps
  // reconnecting, and the handlers stay registered meanwhile).
  opened = new Promise((resolve) => {
    source.addEventListener('open', () => resolve(), { once: true })
    source.addEventListener('error', () => resolve(), { once: true })
  })
  source.addEventListener('message', (ev) => {
    let msg
    try {
      msg = JSON.parse(ev.data)
    } catch {
      return
    }
    const set = handlers.get(msg.event)
    if (!set) return
    for (const h of [...set]) {
      try {
        h(msg.payload)
      } catch (e) {
        console.error(`[bridge] handler of ${msg.event} failed`, e)
      }
    }
  })
  return opened
}

// Subscribes `handler` to the event `name`; resolves, once the stream is
// open, with the function that stops listening.
export async function listen(name, handler) {
  if (!handlers.has(name)) handlers.set(name, new Set())
  handlers.get(name).add(handler)
  await ensureStream()
  return () => {
    const set = handlers.get(name)
    if (!set) return
    set.delete(handler)
    if (set.size === 0) handlers.delete(name)
  }
}
