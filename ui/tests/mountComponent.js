// Mounts one interface component in the test's document with the widget
// library set up as the page sets it up; answers the app, the root element
// and the component's instance.
import { createApp, h, nextTick } from 'vue'
import PrimeVue from 'primevue/config'
import Aura from '@primevue/themes/aura'

export async function mountComponent(component, props = {}) {
  const el = document.createElement('div')
  document.body.appendChild(el)
  const events = []
  const listeners = {}
  for (const name of component.emits ?? []) {
    listeners[`on${name[0].toUpperCase()}${name.slice(1)}`] = (...args) => events.push([name, ...args])
  }
  let instance = null
  const app = createApp({ render: () => h(component, { ...props, ...listeners, ref: (r) => (instance = r) }) })
  app.use(PrimeVue, { theme: { preset: Aura, options: { darkModeSelector: '.dark-mode' } } })
  app.mount(el)
  await nextTick()
  return {
    app, el, events, instance: () => instance,
    unmount() {
      app.unmount()
      el.remove()
    },
  }
}

export const settle = async () => {
  for (let i = 0; i < 5; i++) await nextTick()
  await new Promise((r) => setTimeout(r, 0))
}
