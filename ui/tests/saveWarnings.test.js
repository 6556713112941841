// A save that succeeded and answered a warning beside it (the list of the
// user's chosen files could not be kept): the warning is shown in the
// attached notification centre, and the save answers null as before.
import { test, expect, vi } from 'vitest'

let answer = async () => null
vi.mock('../src/bridge/index.js', () => ({ invoke: (...a) => answer(...a) }))
const ra = await import('../src/services/raCommands.js')
const { attachNotificationCentre, detachNotificationCentre } = await import('../src/services/notifications.js')

test('a warning beside a save is shown, and the save answers null', async () => {
  const shown = []
  const centre = { notify: (...a) => shown.push(a) }
  attachNotificationCentre(centre)
  try {
    answer = async () => ({ warning: 'The list of chosen files /p/chosen-files.json could not be read: not a regular file' })
    expect(await ra.save('ra_1', '/w/a.tvfilter')).toBeNull()
    expect(await ra.saveBatchWorkspace('/w/a.tvworkspace', '{}')).toBeNull()
    answer = async () => null
    expect(await ra.save('ra_1', '/w/b.tvfilter')).toBeNull()
    expect(shown).toEqual([
      ['warn', 'Saved, with a warning', 'The list of chosen files /p/chosen-files.json could not be read: not a regular file'],
      ['warn', 'Saved, with a warning', 'The list of chosen files /p/chosen-files.json could not be read: not a regular file'],
    ])
  } finally {
    detachNotificationCentre(centre)
  }
})
