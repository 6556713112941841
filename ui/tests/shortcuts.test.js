// @vitest-environment happy-dom
// The window's shortcuts: Ctrl+T (or Cmd+T) opens a new session; Ctrl+W
// closes the shown tab and is left to the browser while the home tab shows;
// plain keys do nothing, and nothing is heard once detached.
import { describe, it, expect, afterEach } from 'vitest'
import { attachShortcuts } from '../src/services/shortcuts.js'

let detach = null
afterEach(() => detach?.())

function setUp(shown) {
  const seen = []
  detach = attachShortcuts({ openNewSession: () => seen.push('new'), shownRow: () => shown, closeTab: (r) => seen.push(`close ${r.fileId}`) })
  return seen
}
function press(key, mods) {
  const ev = new KeyboardEvent('keydown', { key, cancelable: true, ...mods })
  document.dispatchEvent(ev)
  return ev.defaultPrevented
}

describe('attachShortcuts', () => {
  it.each([
    ['Ctrl+T', 't', { ctrlKey: true }, { fileId: 'f1' }, ['new'], true],
    ['Cmd+T', 'T', { metaKey: true }, null, ['new'], true],
    ['Ctrl+W on a tab', 'w', { ctrlKey: true }, { fileId: 'f1' }, ['close f1'], true],
    ['Ctrl+W on the home tab', 'w', { ctrlKey: true }, null, [], false],
    ['T without a modifier', 't', {}, { fileId: 'f1' }, [], false],
    ['Ctrl+Q', 'q', { ctrlKey: true }, { fileId: 'f1' }, [], false],
  ])('%s', (_, key, mods, shown, want, prevented) => {
    const seen = setUp(shown)
    expect(press(key, mods)).toBe(prevented)
    expect(seen).toEqual(want)
  })

  it('hears nothing once detached', () => {
    const seen = setUp({ fileId: 'f1' })
    detach()
    detach = null
    press('t', { ctrlKey: true })
    expect(seen).toEqual([])
  })
})
