// Page start-up: learn whether the back end runs under test, mount the
// interface, and in test mode load the test aids.
import { createApp } from 'vue'
import PrimeVue from 'primevue/config'
import Aura from '@primevue/themes/aura'
import 'primeicons/primeicons.css'
import './style.css'
import App from './App.vue'
import { invoke } from './bridge/index.js'
import { enableTestControls } from './testing/controls.js'

async function testModePort() {
  try {
    const port = await invoke('test_mode_status')
    return typeof port === 'number' && port > 0 ? port : null
  } catch {
    return null
  }
}

async function start() {
  const port = await testModePort()
  if (port) enableTestControls()
  const app = createApp(App)
  app.use(PrimeVue, { theme: { preset: Aura, options: { darkModeSelector: '.dark-mode' } } })
  if (port) {
    window.__tarnvaleErrors = []
    app.config.errorHandler = (err, _instance, info) => {
      window.__tarnvaleErrors.push({ info, message: err?.message ?? String(err), stack: err?.stack })
    }
  }
  app.mount('#app')
  if (port) {
    const { installTarnvaleTestApi } = await import('./testing/install.js')
    installTarnvaleTestApi({ port })
  }
}

start()
