// The help window's size (read from and kept in local storage, clamped to
// the browser window) and the arrow-key moves over hits and contents.

export const DEFAULT_SIZE = { width: 1100, height: 720 }

export function clampSize({ width, height }, win) {
  const maxW = Math.max(640, Math.floor(win.width * 0.98))
  const maxH = Math.max(420, Math.floor(win.height * 0.96))
  return {
    width: Math.round(Math.min(maxW, Math.max(640, width))),
    height: Math.round(Math.min(maxH, Math.max(420, height))),
  }
}

// One stored dimension in pixels; unit 'vw' or 'vh' is the percentage
// allowed for it, extent the window's size along it.
function storedDimension(value, fallback, unit, extent) {
  if (typeof value === 'number') return Number.isFinite(value) && value > 0 ? value : fallback
  if (typeof value !== 'string') return fallback
  const t = value.trim()
  const num = (s) => (/^[+-]?(\d+\.?\d*|\.\d+)$/.test(s.trim()) ? Number(s) : NaN)
  if (t.endsWith('px')) {
    const n = num(t.slice(0, -2))
    return Number.isFinite(n) && n > 0 ? n : fallback
  }
  if (t.endsWith(unit)) {
    const n = num(t.slice(0, -2))
    return Number.isFinite(n) && n > 0 ? Math.round((extent * n) / 100) : fallback
  }
  const n = num(t)
  return Number.isFinite(n) && n > 50 ? n : fallback
}

// The size kept under a storage key (the stored text, or null), clamped.
export function readStoredSize(text, win) {
  let stored = null
  try {
    stored = text == null ? null : JSON.parse(text)
  } catch {
    stored = null
  }
  if (!stored || typeof stored !== 'object') return clampSize(DEFAULT_SIZE, win)
  return clampSize(
    {
      width: storedDimension(stored.width, DEFAULT_SIZE.width, 'vw', win.width),
      height: storedDimension(stored.height, DEFAULT_SIZE.height, 'vh', win.height),
    },
    win,
  )
}

export function loadSize(storage, key, win) {
  try {
    return readStoredSize(storage.getItem(key), win)
  } catch {
    return clampSize(DEFAULT_SIZE, win)
  }
}

export function storeSize(storage, key, size, win) {
  try {
    storage.setItem(key, JSON.stringify(clampSize(size, win)))
  } catch {
    // a full or refused storage keeps the old size
  }
}

// The next active hit index for a step of +1 or -1.
export function stepHit(active, count, step) {
  if (!count) return -1
  if (active < 0) return step > 0 ? 0 : count - 1
  return Math.min(count - 1, Math.max(0, active + step))
}

// The contents as a flat list: each chapter, followed by its sections
// while it is expanded.
export function contentsEntries(catalog, expanded) {
  const out = []
  for (const ch of catalog) {
    out.push({ chapterId: ch.id, sectionId: null })
    if (expanded.has(ch.id)) for (const s of ch.sections) out.push({ chapterId: ch.id, sectionId: s.id })
  }
  return out
}

// The contents entry one step from the current chapter and section.
export function stepContents(entries, chapterId, sectionId, step) {
  if (!entries.length) return null
  let at = entries.findIndex((e) => e.chapterId === chapterId && e.sectionId === (sectionId ?? null))
  if (at < 0) at = entries.findIndex((e) => e.chapterId === chapterId && e.sectionId === null)
  if (at < 0) return entries[step > 0 ? 0 : entries.length - 1]
  return entries[Math.min(entries.length - 1, Math.max(0, at + step))]
}
