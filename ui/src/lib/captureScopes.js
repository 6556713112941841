// The capture names of a node's patterns: the primary pattern's, and for a
// node with extra patterns one list per pattern under its scope letter
// (a the primary pattern, then b, c, … in pattern order).

export const scopeLetter = (i) => String.fromCharCode(97 + i)

// Looks up the names with `lookup(pattern)`. A blank extra pattern, or one
// whose lookup fails, has an empty list; a failure on the primary pattern
// empties both answers. `byScope` is empty for a node without extras.
export async function lookupCaptureNames(primary, extras, lookup) {
  if (!primary) return { names: [], byScope: [] }
  let names
  try {
    names = (await lookup(primary)) ?? []
  } catch {
    return { names: [], byScope: [] }
  }
  if (!extras?.length) return { names, byScope: [] }
  const others = await Promise.all(extras.map(async (p) => {
    if (!String(p ?? '').trim()) return []
    try {
      return (await lookup(p)) ?? []
    } catch {
      return []
    }
  }))
  return { names, byScope: [names, ...others] }
}

// The per-scope lists as the Table Designer's catalogue takes them.
export const scopeEntries = (byScope) => (byScope ?? []).map((names, i) => ({ letter: scopeLetter(i), names }))
