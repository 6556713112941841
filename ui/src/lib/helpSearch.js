// Full-text search over the help catalogue: hits in chapter titles, section
// titles and text blocks with context snippets, and the marking of every
// occurrence of the query in hit texts and in the shown chapter.
import { codeFenceTracker } from './helpCatalog.js'

export const MAX_HITS = 60
const CONTEXT = 52

// The lines outside fenced code blocks.
function withoutFences(markdown) {
  const inFence = codeFenceTracker()
  return String(markdown).split('\n').filter((line) => !inFence(line)).join('\n')
}

// A block's Markdown reduced to the words a reader sees.
export function blockText(markdown) {
  return withoutFences(markdown)
    .replace(/`([^`]*)`/g, '$1')
    .replace(/!\[[^\]]*\]\([^)]*\)/g, ' ')
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/^#{1,6}[ \t]+/gm, '')
    .replace(/[*_~]/g, '')
    .replace(/\|/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
}

// The chapter's text cut at every heading of levels 2 to 4: [{ heading, text }],
// heading null for the text before the first heading.
export function textBlocks(markdown) {
  const blocks = []
  let cur = { heading: null, lines: [] }
  for (const line of String(markdown).split('\n')) {
    const m = /^#{2,4}\s+(.*)$/.exec(line)
    if (m) {
      blocks.push(cur)
      cur = { heading: m[1].trim(), lines: [line] }
    } else cur.lines.push(line)
  }
  blocks.push(cur)
  return blocks.map((b) => ({ heading: b.heading, text: blockText(b.lines.join('\n')) })).filter((b) => b.text)
}

// Up to 52 characters on each side of the first occurrence of the query.
export function contextSnippet(text, query) {
  const t = String(text)
  const at = t.toLowerCase().indexOf(String(query).toLowerCase())
  if (at < 0) return t.length > 2 * CONTEXT ? `${t.slice(0, 2 * CONTEXT).trim()}…` : t.slice(0, 2 * CONTEXT).trim()
  const from = Math.max(0, at - CONTEXT)
  const to = Math.min(t.length, at + query.length + CONTEXT)
  return `${from > 0 ? '…' : ''}${t.slice(from, to).trim()}${to < t.length ? '…' : ''}`
}

// Each chapter's blocks, cut once per catalogue entry rather than per keystroke.
const blockCache = new WeakMap()
function chapterBlocks(ch) {
  let blocks = blockCache.get(ch)
  if (!blocks || blocks.markdown !== ch.markdown) {
    blocks = { markdown: ch.markdown, list: textBlocks(ch.markdown).map((b) => ({ ...b, lower: b.text.toLowerCase() })) }
    blockCache.set(ch, blocks)
  }
  return blocks.list
}

// The hits for a query, title hits first, at most 60.
export function searchHelp(catalog, rawQuery) {
  const q = String(rawQuery ?? '').trim().toLowerCase()
  if (!q) return []
  const found = []
  const seen = new Set()
  const add = (hit) => {
    const key = `${hit.chapterId}\u0000${hit.sectionId ?? ''}`
    if (seen.has(key)) return
    seen.add(key)
    found.push(hit)
  }
  for (const ch of catalog) {
    const base = { chapterId: ch.id, chapterTitle: ch.title }
    if (ch.title.toLowerCase().includes(q)) add({ ...base, sectionId: null, sectionTitle: null, snippet: ch.title, rank: 0 })
    for (const s of ch.sections) {
      if (s.title.toLowerCase().includes(q)) add({ ...base, sectionId: s.id, sectionTitle: s.title, snippet: s.title, rank: 1 })
    }
    for (const b of chapterBlocks(ch)) {
      if (!b.lower.includes(q)) continue
      const sec = b.heading == null ? null : ch.sections.find((s) => s.title.trim().toLowerCase() === b.heading.toLowerCase())
      add({ ...base, sectionId: sec?.id ?? null, sectionTitle: sec?.title ?? null, snippet: contextSnippet(b.text, q), rank: 2 })
    }
  }
  return found
    .map((h, i) => [h, i])
    .sort((a, b) => a[0].rank - b[0].rank || a[1] - b[1])
    .map(([h]) => h)
    .slice(0, MAX_HITS)
}

// A text cut into [{ text, mark }] pieces, marking each occurrence of the query.
export function markedParts(text, rawQuery) {
  const t = String(text ?? '')
  const q = String(rawQuery ?? '').trim().toLowerCase()
  if (!q) return t ? [{ text: t, mark: false }] : []
  const lower = t.toLowerCase()
  const parts = []
  let pos = 0
  for (let at = lower.indexOf(q); at >= 0; at = lower.indexOf(q, at + q.length)) {
    if (at > pos) parts.push({ text: t.slice(pos, at), mark: false })
    parts.push({ text: t.slice(at, at + q.length), mark: true })
    pos = at + q.length
  }
  if (pos < t.length) parts.push({ text: t.slice(pos), mark: false })
  return parts
}

export const MARK_CLASS = 'help-search-mark'

// Removes earlier marks in root, then wraps every occurrence of the query
// in its text (outside script, style and existing marks) in a mark element.
// Answers the number of marks made.
export function highlightInElement(root, rawQuery) {
  const doc = root.ownerDocument
  for (const m of [...root.querySelectorAll(`mark.${MARK_CLASS}`)]) {
    m.replaceWith(doc.createTextNode(m.textContent))
  }
  root.normalize()
  const q = String(rawQuery ?? '').trim()
  if (!q) return 0
  const walker = doc.createTreeWalker(root, 4 /* NodeFilter.SHOW_TEXT */)
  const nodes = []
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (!n.parentElement?.closest('script, style, mark')) nodes.push(n)
  }
  let count = 0
  for (const node of nodes) {
    const parts = markedParts(node.nodeValue, q)
    if (!parts.some((p) => p.mark)) continue
    const frag = doc.createDocumentFragment()
    for (const p of parts) {
      if (!p.mark) frag.appendChild(doc.createTextNode(p.text))
      else {
        const mark = doc.createElement('mark')
        mark.className = MARK_CLASS
        mark.textContent = p.text
        frag.appendChild(mark)
        count++
      }
    }
    node.replaceWith(frag)
  }
  return count
}
