// Page start-up: switch off spell checking, load the preferences and learn
// whether the back end runs under test (side by side), mount the interface
// (Escape going to the topmost dialog only), and in test mode load the test aids.
import { createApp } from 'vue'
import PrimeVue from 'primevue/config'
import ToastService from 'primevue/toastservice'
import Aura from '@primevue/themes/aura'
import 'primeicons/primeicons.css'
import '@fontsource/jetbrains-mono/400.css'
import '@fontsource/jetbrains-mono/700.css'
import './theme/theme.css'
import './style.css'
import App from './App.vue'
import { invoke } from './bridge/index.js'
import { enableTestControls } from './testing/controls.js'
import { preferences } from './services/app.js'
import { topDialogEscape } from './lib/topDialogEscape.js'

function noSpelling(el) {
  el.setAttribute('spellcheck', 'false')
  el.setAttribute('autocorrect', 'off')
  el.setAttribute('autocapitalize', 'off')
}

function switchOffSpelling() {
  noSpelling(document.documentElement)
  for (const el of document.querySelectorAll('input, textarea, [contenteditable]')) noSpelling(el)
  document.addEventListener('focusin', (ev) => {
    const el = ev.target
    if (el instanceof HTMLElement && (el.matches('input, textarea') || el.isContentEditable)) noSpelling(el)
  })
}

async function testModePort() {
  try {
    const port = await invoke('test_mode_status')
    return typeof port === 'number' && port > 0 ? port : null
  } catch {
    return null
  }
}

async function start() {
  switchOffSpelling()
  const [, port] = await Promise.all([preferences.load(), testModePort()])
  if (port) enableTestControls()
  window.addEventListener('beforeunload', () => preferences.flushOnUnload())
  const app = createApp(App)
  app.use(PrimeVue, { theme: { preset: Aura, options: { darkModeSelector: '.dark-mode' } } })
  app.use(ToastService)
  app.mixin(topDialogEscape)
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
