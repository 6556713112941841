// The session dialogs' bridge call: the session id read at each call, the
// arguments passed on, and a failure reported by name and answered undefined.
import { describe, it, expect, vi, beforeEach } from 'vitest'

let calls = []
let answer = async () => undefined
vi.mock('../src/bridge/index.js', () => ({
  invoke: (...a) => {
    calls.push(a)
    return answer(...a)
  },
  openDialog: () => null,
}))
const { sessionCaller } = await import('../src/services/dialogCommands.js')

describe('sessionCaller', () => {
  beforeEach(() => (calls = []))

  it('sends the current session id with the arguments and answers the result', async () => {
    let id = 'ra_1'
    const call = sessionCaller(() => id, () => {})
    answer = async () => [{ name: 'x' }]
    expect(await call('ra_get_variables', {})).toEqual([{ name: 'x' }])
    id = 'ra_2'
    await call('ra_set_user_variable', { name: '%g:a%', value: '1' })
    expect(calls).toEqual([
      ['ra_get_variables', { sessionId: 'ra_1' }],
      ['ra_set_user_variable', { sessionId: 'ra_2', name: '%g:a%', value: '1' }],
    ])
  })

  it('reports a failed call by its name and answers undefined', async () => {
    const failures = []
    const call = sessionCaller(() => 'ra_1', (name, e) => failures.push([name, e.message]))
    answer = async () => {
      throw new Error('no such session')
    }
    expect(await call('ra_get_markers', {})).toBeUndefined()
    expect(failures).toEqual([['ra_get_markers', 'no such session']])
  })
})
