// Pure rules of the session dialogs: user-variable names as stored, the
// labels of variable types and marker rows, and the node label map.

// "%g:name%" for a typed user-variable name, or "" when none is left.
export function userVarName(text) {
  let t = String(text ?? '').trim()
  if (t.length >= 3 && t.startsWith('%') && t.endsWith('%')) t = t.slice(1, -1).trim()
  if (/^[glu]:/i.test(t)) t = t.slice(2).trim()
  return t ? `%g:${t}%` : ''
}

export const varTypeLabel = (t) => ({ mapping: 'Transformation', user: 'User', system: 'System' }[t] ?? t)

export const markerPlace = (m) => `${m.nodeId === 'root' ? 'Line' : 'Row'} ${m.lineIndex + 1}`

export function nodeLabels(nodes) {
  const out = { root: 'Root File' }
  for (const n of nodes ?? []) if (n.id !== 'root') out[n.id] = String(n.summary ?? '').trim() || n.id
  return out
}
