// Rules of the suggested-searches dialog: the sample range presets, the
// tree labels, the sample panes and the ordered list of nodes to create
// from the ticked suggestions.

export const SAMPLE_DISPLAY_CAP = 12000

// A preset or typed range kept inside the parent's results.
export function clampRange(start, count, total) {
  const s = Math.max(0, Math.round(Number(start) || 0))
  return { start: s, count: Math.max(0, Math.min(Math.round(Number(count) || 0), Math.max(0, total - s))) }
}

export function preset(name, total) {
  const raw = { '0–200': [0, 200], '200–500': [200, 300], '500–1000': [500, 500], All: [0, Math.max(1, total)] }[name]
  return clampRange(raw[0], raw[1], total)
}
export const PRESETS = ['0–200', '200–500', '500–1000', 'All']

// The request of "Start analysis".
export function suggestRequest({ mode, start, count, sampleSize, seed }) {
  const randomSeed = seed === '' || seed === null || seed === undefined ? null : Number(seed)
  return mode === 'random'
    ? { offset: 0, limit: 0, randomCount: Number(sampleSize), randomSeed }
    : { offset: Number(start), limit: Number(count), randomCount: 0, randomSeed }
}

export function nodeLabel(node) {
  if (node.key === 'root') return `Parent (${node.clusterSize} sampled)`
  const s = String(node.summary ?? '')
  return `${s.length > 44 ? `${s.slice(0, 41)}…` : s} · ${node.clusterSize}`
}

export function walk(node, visit) {
  if (!node) return
  visit(node)
  for (const c of node.children ?? []) walk(c, visit)
}

// The ticked nodes and all their ancestors below the root, by depth
// (ties in collection order), as the items the screen creates.
export function childrenToCreate(root, ticked) {
  const byKey = new Map()
  walk(root, (n) => byKey.set(n.key, n))
  const chosen = []
  const seen = new Set()
  for (const key of ticked) {
    const chain = []
    for (let n = byKey.get(key); n && n.key !== 'root' && !seen.has(n.key); n = byKey.get(n.parentKey)) chain.push(n)
    for (const n of chain) seen.add(n.key)
    chosen.push(...chain)
  }
  return chosen
    .map((n, i) => ({ n, i }))
    .sort((a, b) => a.n.depth - b.n.depth || a.i - b.i)
    .map(({ n }) => ({ tempKey: n.key, parentTempKey: n.parentKey, summary: String(n.summary ?? '').slice(0, 240), searchPattern: n.searchPattern, replacePattern: '' }))
}

export function sampleText(lines) {
  const list = lines ?? []
  if (list.length <= SAMPLE_DISPLAY_CAP) return list.join('\n')
  return `${list.slice(0, SAMPLE_DISPLAY_CAP).join('\n')}\n… ${list.length - SAMPLE_DISPLAY_CAP} more (display cap ${SAMPLE_DISPLAY_CAP})`
}

