// The notification centre (the main layout's, and each analysis screen's
// own log), the notifying call that turns a failed command into a
// notification, and the small helpers of their displays.
import { reactive } from 'vue'
import { errorText } from '../lib/format.js'

export function createNotificationCentre({ now = () => Date.now(), setTimer = setTimeout } = {}) {
  const state = reactive({ history: [], stack: [], unread: 0 })
  const seen = new Map()
  let nextId = 1

  function replace(list, n) {
    const i = list.findIndex((x) => x.id === n.id)
    if (i >= 0) list[i] = n
  }

  function notify(level, summary, detail) {
    const lvl = level === 'error' || level === 'warn' ? level : 'info'
    const text = detail ?? ''
    const key = `${lvl}\0${summary}\0${text}`
    const t = now()
    const last = seen.get(key)
    if (last && t - last.at < 30000) {
      const old = state.history.find((n) => n.id === last.id)
      if (old) {
        const n = { ...old, repeatCount: old.repeatCount + 1, lastRepeatMs: t }
        replace(state.history, n)
        replace(state.stack, n)
        seen.set(key, { id: n.id, at: t })
        return n
      }
    }
    const n = { id: nextId++, level: lvl, summary, detail: text, repeatCount: 1, lastRepeatMs: t }
    seen.set(key, { id: n.id, at: t })
    state.history.unshift(n)
    state.unread++
    state.stack.unshift(n)
    if (state.stack.length > 5) state.stack.length = 5
    setTimer(() => dismiss(n.id), 10000)
    if (seen.size > 64) for (const [k, v] of seen) if (t - v.at > 30000) seen.delete(k)
    return n
  }

  function dismiss(id) {
    const i = state.stack.findIndex((x) => x.id === id)
    if (i >= 0) state.stack.splice(i, 1)
  }

  return {
    state,
    notify,
    dismiss,
    markRead() {
      state.unread = 0
    },
    clear() {
      state.history.splice(0)
      state.stack.splice(0)
      state.unread = 0
    },
  }
}

// The level-named reporting of a screen: error(summary, failure) takes the
// failure's text as the detail; warning and info take the detail as given.
export function reporters(centre) {
  return {
    error: (summary, failure) => centre.notify('error', summary, errorText(failure)),
    warning: (summary, detail) => centre.notify('warn', summary, detail),
    info: (summary, detail) => centre.notify('info', summary, detail),
  }
}

export const levelIcon = (l) => (l === 'error' ? 'pi pi-times-circle' : l === 'warn' ? 'pi pi-exclamation-triangle' : 'pi pi-info-circle')

export const bellTitle = (unread) => (unread > 0 ? `Notifications (${unread} unread)` : 'Notifications')

let attached = null

export function attachNotificationCentre(centre) {
  attached = centre
}

export function detachNotificationCentre(centre) {
  if (attached === centre) attached = null
}

// A notification in the attached centre (none when no centre is attached).
export const notifyAttached = (level, summary, detail) => attached?.notify(level, summary, detail)

// Calls `invoke(name, args)`; never rejects: a failure is reported (when a
// title was given and a centre is attached) and answers `fallback`.
export function makeNotifyingInvoke(invoke) {
  return async function notifyingInvoke(name, args, options = {}) {
    try {
      return await invoke(name, args)
    } catch (e) {
      const text = errorText(e)
      if (options.expectedError && options.expectedError(text)) return options.fallback
      if (options.errorTitle && attached) {
        const sev = options.errorSeverity ?? 'warn'
        attached.notify(sev === 'error' || sev === 'warn' ? sev : 'info', options.errorTitle, text)
      }
      return options.fallback
    }
  }
}
