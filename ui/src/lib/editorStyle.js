// Text styling in the report template editor: the toolbar's font families,
// sizes, colours and alignments, the CSS patches they put on the selected
// text, and how the toolbar reads the caret's styles back.
import { $getSelection, $isRangeSelection, $isElementNode } from 'lexical'
import { $patchStyleText, $getSelectionStyleValueForProperty } from '@lexical/selection'
import { $findMatchingParent } from '@lexical/utils'

export const FONT_FAMILIES = [
  { label: 'System', value: 'system-ui, -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif' },
  { label: 'Arial', value: 'Arial, Helvetica, sans-serif' },
  { label: 'Georgia', value: 'Georgia, serif' },
  { label: 'Times New Roman', value: '"Times New Roman", Times, serif' },
  { label: 'Courier New', value: '"Courier New", monospace' },
  { label: 'Verdana', value: 'Verdana, sans-serif' },
]
export const DEFAULT_FONT_FAMILY = FONT_FAMILIES[0].value
export const FONT_SIZE_MIN = 8
export const FONT_SIZE_MAX = 999
export const DEFAULT_FONT_SIZE = 15
// The pickers' first colours, as hexadecimal without "#".
export const DEFAULT_TEXT_COLOUR = 'd7e6fb'
export const DEFAULT_HIGHLIGHT = '101b31'

export const SWATCHES = [
  '#c0392b', '#e67e22', '#f1c40f', '#27ae60', '#1abc9c', '#2980b9', '#8e44ad', '#2c3e50',
  '#e74c3c', '#f39c12', '#f9ca24', '#2ecc71', '#00cec9', '#3498db', '#9b59b6', '#7f8c8d',
  '#922b21', '#784212', '#9b7d10', '#1e8449', '#117a65', '#1a5276', '#512e5f', '#17202a',
  '#f5b7b1', '#fad7a0', '#fdf2b8', '#d5f5e3', '#d1f2eb', '#d6eaf8', '#e8daef', '#ffffff',
]

export const ALIGNMENTS = [
  { label: 'Left', value: 'left' },
  { label: 'Center', value: 'center' },
  { label: 'Right', value: 'right' },
]

// A font size as the toolbar takes it: a whole number of pixels within the
// offered range, or null for something that is no number.
export function fontSizeValue(n) {
  const v = typeof n === 'string' ? parseFloat(n) : n
  if (typeof v !== 'number' || !Number.isFinite(v)) return null
  return Math.min(FONT_SIZE_MAX, Math.max(FONT_SIZE_MIN, Math.round(v)))
}

// A CSS colour from a swatch ("#c0392b") or the picker ("c0392b"); null for
// anything that is not a hexadecimal colour.
export function cssColour(v) {
  const t = String(v ?? '').trim().replace(/^#/, '')
  return /^([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(t) ? `#${t.toLowerCase()}` : null
}

// The style patch of one toolbar control, or null when the value is unusable.
export function stylePatch(kind, value) {
  switch (kind) {
    case 'family':
      return FONT_FAMILIES.some((f) => f.value === value) ? { 'font-family': value } : null
    case 'size': {
      const n = fontSizeValue(value)
      return n == null ? null : { 'font-size': `${n}px` }
    }
    case 'color':
    case 'highlight': {
      const c = cssColour(value)
      return c == null ? null : { [kind === 'color' ? 'color' : 'background-color']: c }
    }
    default:
      return null
  }
}

// Styles the selected text (inside an editor update). Answers whether it did.
export function $applyTextStyle(kind, value) {
  const patch = stylePatch(kind, value)
  const sel = $getSelection()
  if (!patch || !$isRangeSelection(sel)) return false
  $patchStyleText(sel, patch)
  return true
}

const nearestBlock = (node) =>
  $isElementNode(node) && !node.isInline() ? node : $findMatchingParent(node, (n) => $isElementNode(n) && !n.isInline())

// What the toolbar shows for the caret (inside an editor read): the font
// family and size of the selected text (the defaults where it has none or
// they differ), and the alignment of the caret's block.
export function $caretStyle() {
  const sel = $getSelection()
  if (!$isRangeSelection(sel)) return null
  const family = $getSelectionStyleValueForProperty(sel, 'font-family', DEFAULT_FONT_FAMILY)
  const size = fontSizeValue($getSelectionStyleValueForProperty(sel, 'font-size', `${DEFAULT_FONT_SIZE}px`))
  const block = sel.anchor.getNode().getKey() === 'root' ? null : nearestBlock(sel.anchor.getNode())
  const format = block?.getFormatType?.() ?? ''
  return {
    fontFamily: FONT_FAMILIES.some((f) => f.value === family) ? family : DEFAULT_FONT_FAMILY,
    fontSize: size ?? DEFAULT_FONT_SIZE,
    alignment: format === 'center' || format === 'right' ? format : 'left',
  }
}
