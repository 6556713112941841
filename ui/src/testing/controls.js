// The registry of named test controls: components register what a test
// script may list and invoke without clicking. Outside test mode nothing is
// registered.
import { watch, onMounted, onUnmounted } from 'vue'

let enabled = false
const registry = new Map()

export function enableTestControls() {
  enabled = true
}

function add(id, control) {
  registry.set(id, control)
}

function remove(id, control) {
  if (registry.get(id) === control) registry.delete(id)
}

// To be called from a component's setup. A control with `active` exists
// while that condition holds; every control goes when the component unmounts.
export function registerTestControl(id, control) {
  if (!enabled) return
  if (typeof control.active === 'function') {
    const stop = watch(
      () => !!control.active(),
      (on) => (on ? add(id, control) : remove(id, control)),
      { immediate: true },
    )
    onUnmounted(() => {
      stop()
      remove(id, control)
    })
  } else {
    onMounted(() => add(id, control))
    onUnmounted(() => remove(id, control))
  }
}

export function listControls() {
  return [...registry.entries()]
    .map(([id, c]) => ({ id, label: c.label, kind: c.kind, disabled: c.disabled ? !!c.disabled() : false }))
    .sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0))
}

export function invokeControl(id, value) {
  const c = registry.get(id)
  if (!c) {
    throw new Error(
      `invokeControl: no control registered with id ${JSON.stringify(id)} (call listControls() to see what's currently available)`,
    )
  }
  if (c.disabled && c.disabled()) throw new Error(`invokeControl: control ${JSON.stringify(id)} is currently disabled`)
  c.invoke(value)
}

// Objects that components hand to the window's test object (the workspace
// row store); kept only in test mode.
export const testHandles = {}
export function provideTestHandle(name, value) {
  if (enabled) testHandles[name] = value
}
