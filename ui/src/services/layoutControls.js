// The main layout's test controls: its tabs, the workspace file, Run All and
// the dialogs of the home tab. To be called from the layout's setup; `ui`
// holds the layout's state and actions.
import { invoke } from '../bridge/index.js'
import { registerTestControl } from '../testing/controls.js'
import { errorText } from '../lib/format.js'

export function registerLayoutControls(ui) {
  registerTestControl('launchConfig.reload', { label: 'Reload the launch configuration', kind: 'button', invoke: () => invoke('get_launch_config') })
  registerTestControl('app.selectHomeTab', { label: 'Select Home tab', kind: 'button', invoke: () => (ui.homeShown.value = true) })
  registerTestControl('app.selectWorkspaceTab', {
    label: 'Select workspace tab (value: workspaceId)', kind: 'input',
    invoke: (id) => { const r = ui.ws.state.rows.find((x) => x.workspaceId === String(id)); if (r) { ui.ws.setEntryOpenByDefault(r.fileId, true); return ui.selectTab(r) } },
  })
  registerTestControl('app.closeTab', {
    label: 'Close workspace tab (value: workspaceId)', kind: 'input',
    invoke: (id) => { const r = ui.ws.state.rows.find((x) => x.workspaceId === String(id)); if (r) return ui.closeTab(r) },
  })
  registerTestControl('app.openBatch', {
    label: 'Open batch workspace (value: .tvbatch path; bypasses the native file picker)', kind: 'input',
    invoke: (path) => ui.batch.load(String(path ?? '')),
  })
  registerTestControl('app.saveBatch', {
    label: 'Save batch workspace', kind: 'button',
    invoke: async () => {
      try {
        if (await ui.batch.save()) ui.notify('info', 'Workspace saved', ui.batch.state.path)
      } catch (e) {
        ui.notify('error', 'Failed to save workspace', errorText(e))
        throw e
      }
    },
  })
  registerTestControl('app.runAllWorkspaces', { label: 'Run all workspaces', kind: 'button', disabled: () => ui.batch.state.running, invoke: () => ui.batch.runAll() })
  registerTestControl('app.newWorkspace', { label: 'Open New Workspace dialog', kind: 'button', invoke: () => ui.openNewSession() })
  registerTestControl('newWorkspace.close', { label: 'Close New Workspace dialog', kind: 'button', active: ui.newSessionOpen, invoke: ui.closeNewSession })
  registerTestControl('app.workspaceManager', { label: 'Open Workspace Manager', kind: 'button', invoke: () => { ui.homeShown.value = true; ui.refreshCells() } })
  registerTestControl('app.preferences', {
    label: 'Open Preferences (optional value: initial tab id, e.g. "presentation"/"mcp")', kind: 'input',
    invoke: (tab) => ui.openPreferences(typeof tab === 'string' && tab !== '' ? tab : ui.prefsTab.value),
  })
  registerTestControl('preferences.close', { label: 'Close Preferences', kind: 'button', active: () => ui.shown.prefs, invoke: () => (ui.shown.prefs = false) })
  registerTestControl('app.notificationHistory', { label: 'Open notification history', kind: 'button', invoke: () => ui.openHistory() })
  registerTestControl('notificationHistory.close', { label: 'Close notification history', kind: 'button', active: () => ui.shown.history, invoke: () => (ui.shown.history = false) })
  registerTestControl('notificationHistory.clear', { label: 'Clear notification history', kind: 'button', active: () => ui.shown.history, invoke: () => ui.centre.clear() })
  registerTestControl('app.ollamaChat', { label: 'Open Ollama chat', kind: 'button', invoke: () => ui.openChat() })
  registerTestControl('ollamaChat.close', { label: 'Close Ollama chat', kind: 'button', active: () => ui.shown.chat, invoke: () => (ui.shown.chat = false) })
  registerTestControl('app.about', { label: 'Open About dialog', kind: 'button', invoke: () => (ui.shown.about = true) })
  registerTestControl('about.close', { label: 'Close About dialog', kind: 'button', active: () => ui.shown.about, invoke: () => (ui.shown.about = false) })
  registerTestControl('app.help', { label: 'Open Help dialog', kind: 'button', invoke: () => (ui.shown.help = true) })
  registerTestControl('help.close', { label: 'Close Help dialog', kind: 'button', active: () => ui.shown.help, invoke: () => (ui.shown.help = false) })
  registerTestControl('home.newSession', { label: 'Open the New Session dialog', kind: 'button', invoke: () => ui.openNewSession() })
}
