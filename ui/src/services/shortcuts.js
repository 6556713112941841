// The window's keyboard shortcuts: Ctrl+T opens a new session, Ctrl+W closes
// the shown tab (`shownRow()` answers null while the home tab is shown).
export function attachShortcuts({ openNewSession, shownRow, closeTab }) {
  function onKey(ev) {
    if (!(ev.ctrlKey || ev.metaKey)) return
    const k = ev.key.toLowerCase()
    const row = k === 'w' ? shownRow() : null
    if (k === 't') {
      ev.preventDefault()
      openNewSession()
    } else if (row) {
      ev.preventDefault()
      closeTab(row)
    }
  }
  document.addEventListener('keydown', onKey)
  return () => document.removeEventListener('keydown', onKey)
}
