// The window of file lines around the view: one load at a time, only the
// latest pending request kept; replies for another file, and replies that
// a newer position outside them has overtaken, are dropped. A far jump
// reads the lines in view first and the whole window next.

// Lines read on each side of the view when the view jumps far.
const JUMP_MARGIN = 100

// `lent()` tells whether a run holds the file's buffer just now (the back
// end then has no lines of it to give).
export function createFileLineWindow({ getLines, settings, lent = () => false }) {
  let file = null
  let start = 0
  let end = 0
  let lines = []
  let loading = false
  let pending = null
  let onLoaded = () => {}

  function needsLoad(first, last) {
    const t = settings.threshold()
    if (lines.length === 0) return true
    if (first < start || last >= end) return true
    if (first - start < t && start > 0) return true
    if (end - last < t && end < file.lineCount) return true
    return false
  }

  // Loads `size` lines centred on [first, last]; answers nothing, throws
  // what `getLines` threw unless the reply no longer matters.
  async function loadAround(first, last, size) {
    const middle = Math.floor((first + last) / 2)
    const s = Math.max(0, middle - Math.floor(size / 2))
    const e = Math.min(file.lineCount, s + size)
    const asked = file
    loading = true
    try {
      const got = await getLines(asked.fileId, s, e)
      // A newer position that this reply does not cover is loaded next;
      // painting these lines meanwhile would show the old place.
      const overtaken = pending && (pending.first < s || pending.last >= s + got.length)
      if (file === asked && !overtaken) {
        start = s
        end = s + got.length
        lines = got.map((l) => l.text)
        onLoaded()
      }
    } catch (err) {
      // The file was replaced meanwhile, or a run holds its buffer: nothing
      // to show. Any other failure keeps the lines and rejects.
      if (file !== asked || lent()) {
        lines = []
        start = end = 0
      } else {
        throw err
      }
    } finally {
      loading = false
    }
  }

  async function ensureLinesLoaded(first, last, whole = false) {
    if (!file) return
    if (loading) {
      pending = { first, last }
      return
    }
    if (!whole && !needsLoad(first, last)) return
    // A jump away from the loaded lines (a scrollbar drag, Ctrl+End, a find)
    // first reads just the lines in view and a small margin, so that they
    // paint at once, and then the whole window around them.
    const far = !whole && lines.length > 0 && (last < start || first >= end)
    const size = settings.bufferSize()
    const quick = Math.min(size, last - first + 1 + 2 * JUMP_MARGIN)
    const asked = file
    await loadAround(first, last, far ? quick : size)
    if (far && quick < size && !pending && file === asked) pending = { first, last, whole: true }
    if (pending) {
      const p = pending
      pending = null
      await ensureLinesLoaded(p.first, p.last, !!p.whole)
    }
  }

  return {
    setFile(f) {
      file = f ? { fileId: f.fileId, lineCount: f.lineCount } : null
      lines = []
      start = end = 0
      pending = null
    },
    getLine(n) {
      return n >= start && n < end ? lines[n - start] ?? '' : ''
    },
    getLineDecorations() {
      return []
    },
    setOnLinesLoaded(cb) {
      onLoaded = cb
    },
    ensureLinesLoaded,
    invalidateBuffer() {
      lines = []
      start = end = 0
    },
    get range() {
      return { start, end }
    },
  }
}
