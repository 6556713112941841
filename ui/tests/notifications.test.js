// The notification centre: repeats within 30 s, the five-entry stack, the
// notifying call.
import { test, expect } from 'vitest'
import { createNotificationCentre, makeNotifyingInvoke, attachNotificationCentre, detachNotificationCentre } from '../src/services/notifications.js'

test('a repeat within 30 s raises the count, not the unread number; a sixth pushes the oldest out of the stack', () => {
  let t = 1000
  const centre = createNotificationCentre({ now: () => t, setTimer: () => {} })
  for (let i = 0; i < 3; i++) {
    centre.notify('warn', 'Disk', 'full')
    t += 1000
  }
  expect(centre.state.history).toHaveLength(1)
  expect(centre.state.history[0].repeatCount).toBe(3)
  expect(centre.state.unread).toBe(1)
  t += 31000
  centre.notify('warn', 'Disk', 'full')
  expect(centre.state.history).toHaveLength(2)
  for (let i = 0; i < 4; i++) centre.notify('nonsense', `n${i}`, undefined)
  expect(centre.state.history).toHaveLength(6)
  expect(centre.state.stack.map((n) => n.summary)).toEqual(['n3', 'n2', 'n1', 'n0', 'Disk'])
  expect(centre.state.stack[0].level).toBe('info')
  expect(centre.state.stack[0].detail).toBe('')
})

test('the notifying call never rejects and reports only with a title and an attached centre', async () => {
  const centre = createNotificationCentre({ setTimer: () => {} })
  const call = makeNotifyingInvoke(async (name) => {
    if (name === 'ok') return 5
    throw name === 'obj' ? new Error('boom') : 'server is not running'
  })
  expect(await call('ok')).toBe(5)
  expect(await call('bad', {}, { errorTitle: 'T', fallback: 1 })).toBe(1)
  expect(centre.state.history).toHaveLength(0)
  attachNotificationCentre(centre)
  expect(await call('obj', {}, { errorTitle: 'Could not X', errorSeverity: 'error' })).toBeUndefined()
  expect(await call('bad', {}, { errorTitle: 'Quiet', expectedError: (t) => /not running/i.test(t), fallback: { running: false } })).toEqual({ running: false })
  detachNotificationCentre(centre)
  expect(centre.state.history.map((n) => [n.level, n.summary, n.detail])).toEqual([['error', 'Could not X', 'boom']])
})
