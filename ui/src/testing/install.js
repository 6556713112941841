// The test-mode chunk, loaded only when the back end runs under test: the
// window's test object, the element capture function and the automation
// connection.
import { snapdom } from '@zumer/snapdom'
import { invoke } from '../bridge/core.js'
import { listControls, invokeControl, testHandles } from './controls.js'
import { connectAutomation } from './automation.js'
import { preferences } from '../services/app.js'

export function installTarnvaleTestApi({ port }) {
  window.__tarnvaleTest__ = {
    get fileSession() {
      return testHandles.fileSession ?? null
    },
    preferences,
    savePreferencesNow: () => preferences.savePreferencesNow(),
    controls: { list: listControls, invoke: invokeControl },
    invoke,
  }
  // Captures a page element as an image, SVG, canvas, blob, PNG, JPEG or WebP.
  window.snapdom = snapdom
  connectAutomation(port)
}
