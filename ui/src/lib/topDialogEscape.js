// Escape belongs to the topmost dialog: every open dialog of the widget
// library listens for it on the document, so without this one key press
// would close the dialog underneath as well (or instead).

// The open dialog masks in stacking order, topmost last.
function openMasks(doc) {
  const masks = [...doc.querySelectorAll('.p-dialog-mask')]
  const z = (el) => Number.parseInt(el.style.zIndex || doc.defaultView?.getComputedStyle(el).zIndex, 10) || 0
  // sort is stable: equal layers keep document order, the later on top
  return masks.map((el, i) => ({ el, z: z(el), i })).sort((a, b) => a.z - b.z || a.i - b.i).map((m) => m.el)
}

export function isTopmostDialog(mask, doc = mask?.ownerDocument) {
  if (!mask || !doc) return false
  const masks = openMasks(doc)
  return masks[masks.length - 1] === mask
}

// A global mixin: a dialog handles its Escape only while it is on top.
export const topDialogEscape = {
  created() {
    if (this.$options.name !== 'Dialog' || typeof this.onKeyDown !== 'function') return
    const own = this.onKeyDown
    this.onKeyDown = (event) => {
      if (event.code === 'Escape' && !isTopmostDialog(this.mask)) return
      own(event)
    }
  },
}
