// The page-wide singletons: the notifying call and the preferences store.
import { invoke } from '../bridge/index.js'
import { makeNotifyingInvoke } from './notifications.js'
import { createPreferencesStore } from '../stores/preferences.js'

export const notifyingInvoke = makeNotifyingInvoke(invoke)
export const preferences = createPreferencesStore({ invoke, notifyingInvoke })

// Font list of the viewers from the view-font preference.
export function viewFontList(family) {
  const f = String(family ?? '').trim()
  return !f || f === 'monospace' ? 'ui-monospace, monospace' : `"${f}", ui-monospace, monospace`
}
