// The page's only road to the back end: `invoke` calls a command over the
// loopback bridge, `listen` subscribes to its events. The per-launch token
// comes from the page address's fragment (#token=...).
export { invoke, listen, bridgeToken } from './core.js'
export { openDialog, saveDialog, hasDialogs, promptAnswer, appName, appVersion, onCloseRequested } from './shell.js'
