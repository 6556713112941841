// The node editor pane with a form taller than the pane, as a page script
// for each host: a child filter of nine groups in the table view; the
// buttons that end its rows whose face does not answer a click; and where
// the header and the page are once the form is scrolled to its end.

// A log whose lines have the nine groups.
export const nineGroupLines = Array.from({ length: 20 }, (_, i) => `a${i} b c d e f g h i`).join('\n') + '\n'

// With `arg` the log's path: its session, then the child filter's form.
export const tallForm = `
    await home()
    await click('[data-test="add-session"]')
    await fill('[data-test="new-session-path"]', arg)
    await click('[data-test="create-session"]')
    await wait('[data-test="analysis-screen"]')
    await click('[data-node-id="root"] [title="Add child filter"]')
    await fill('[data-test="pattern"]', '(\\\\w+) (\\\\w) (\\\\w) (\\\\w) (\\\\w) (\\\\w) (\\\\w) (\\\\w) (\\\\w)')
    await click('label[for="rv-table"]')
    await wait(() => document.querySelectorAll('[data-test="mapping-group"]').length === 10)
    await wait('[data-test="apply"]')
    return 1`

// The element at the centre and near each edge of every button that ends a
// row of the editor (the "+" buttons, the action list's "More actions"):
// the faces whose points answer another element.
export const deadFaces = `
  const editor = document.querySelector('[data-test="node-editor"]')
  const buttons = [...editor.querySelectorAll('button')].filter((b) => /^(Add another search expression|Add an extra replacement template|More actions)/.test(b.title))
  const dead = []
  for (const b of buttons) {
    b.scrollIntoView({ block: 'center' })
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)))
    const r = b.getBoundingClientRect()
    const midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2
    for (const [name, x, y] of [['centre', midX, midY], ['left', r.left + 1, midY], ['right', r.right - 1, midY], ['top', midX, r.top + 1], ['bottom', midX, r.bottom - 1]]) {
      const hit = document.elementFromPoint(x, y)
      if (!hit || !b.contains(hit)) dead.push(b.title.slice(0, 24) + ' ' + name + ' at ' + Math.round(x) + ',' + Math.round(y) + ': ' + (hit ? hit.className : 'nothing'))
    }
  }
  return { count: buttons.length, dead }`

// Scrolled to its end, does the form keep Cancel, Apply and Apply & Run in
// the pane, and the page its place in the window?
export const scrolledToEnd = `
    const editor = document.querySelector('[data-test="node-editor"]')
    editor.querySelector('[data-test="mapping-panel"]').lastElementChild.scrollIntoView({ block: 'end' })
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 100)))
    const pane = editor.parentElement.getBoundingClientRect()
    const inPane = (el) => { const r = el.getBoundingClientRect(); return r.top >= pane.top - 0.5 && r.bottom <= pane.bottom + 0.5 && r.height > 0 }
    const scrolled = [editor, ...editor.querySelectorAll('*')].some((e) => e.scrollTop > 0)
    return { scrolled, apply: inPane(editor.querySelector('[data-test="apply"]')), run: inPane(editor.querySelector('[data-test="apply-run"]')),
      cancel: inPane([...editor.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Cancel')), appTall: document.getElementById('app').scrollHeight, window: innerHeight,
      pageScrolled: document.getElementById('app').scrollTop + document.scrollingElement.scrollTop + document.querySelector('.layout').scrollTop }`
