// What the page asks of its host besides the commands: native file dialogs,
// the application's version and the window's close request. Without a
// window the dialog calls reject with a text the page can show.
import { post, listen } from './core.js'

// options: { title, defaultPath, multiple, directory, filters: [{name, extensions}] }
// Answers a path, a list of paths (multiple), or null when cancelled.
export function openDialog(options = {}) {
  return post('/shell/dialog_open', options)
}

// options: { title, defaultPath, filters }. Answers a path or null.
export function saveDialog(options = {}) {
  return post('/shell/dialog_save', options)
}

// Does the host show native dialogs? Without them the page asks in a field
// of its own and hands the typed path to the host (`promptAnswer`).
export function hasDialogs() {
  return post('/shell/has_dialogs', {})
}

// A path the user typed into the page's path field; the host records it as
// the user's pick. Answers { path (normalised), exists }, or rejects with a
// text naming the path (a relative one, for instance).
export function promptAnswer(path, save) {
  return post('/shell/dialog_prompt', { path, save: !!save })
}

export function appVersion() {
  return post('/shell/app_version', {})
}

export function appName() {
  return post('/shell/app_name', {})
}

// While a handler is registered the window does not close by itself: the
// host sends the request here and the page ends the process (exit_app).
let closeHandlers = 0

export async function onCloseRequested(handler) {
  const stop = await listen('shell://close-requested', handler)
  if (closeHandlers++ === 0) await post('/shell/close_handler', { enabled: true })
  let stopped = false
  return async () => {
    if (stopped) return
    stopped = true
    stop()
    if (--closeHandlers === 0) await post('/shell/close_handler', { enabled: false })
  }
}
