// Colour check: only accepted colours go into a style.
const hex = /^#(?:[0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/i
const fn = /^(?:rgb|rgba|hsl|hsla|hwb|lab|lch|oklab|oklch|color)\(([^;{}()]*)\)$/i
const name = /^[a-z][a-z0-9-]{0,31}$/i

export function isColour(value, supports = (v) => globalThis.CSS?.supports?.('color', v) ?? false) {
  if (typeof value !== 'string') return false
  const v = value.trim()
  if (hex.test(v) || fn.test(v)) return true
  return name.test(v) && supports(v)
}
