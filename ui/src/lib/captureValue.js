// The value of a capture reference in a result row ($0 the display text,
// $N a group, $a.name a scoped capture, [x, y] the first non-empty).

function scoped(row, name) {
  const v = row?.scopedCaptures?.[name]
  return typeof v === 'string' ? v : ''
}

function plain(row, name) {
  const s = scoped(row, name)
  if (s) return s
  const dot = name.lastIndexOf('.')
  if (dot > 0 && /^\d+$/.test(name.slice(dot + 1))) return ''
  if (/^\d+$/.test(name)) {
    const n = Number(name)
    if (n === 0) return row?.displayText ?? ''
    const g = row?.captures?.[n]
    return typeof g === 'string' ? g : ''
  }
  return ''
}

export function captureValue(row, ref) {
  let r = String(ref ?? '').trim()
  if (!r) return ''
  if (r.startsWith('[') && r.endsWith(']')) {
    for (const part of r.slice(1, -1).split(',')) {
      const p = part.trim()
      if (!p) continue
      const v = captureValue(row, p)
      if (v) return v
    }
    return ''
  }
  if (r.startsWith('$')) r = r.slice(1)
  if (r.length >= 3 && /[a-z]/.test(r[0]) && r[1] === '.') {
    const letter = r[0]
    const rest = r.slice(2)
    const v = scoped(row, letter === 'a' ? rest : r)
    if (v) return v
    return letter === 'a' ? plain(row, rest) : ''
  }
  return plain(row, r)
}
