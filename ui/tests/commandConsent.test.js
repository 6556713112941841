// Consent to run a command row's command: trusted for the page load, or
// allowed for exactly one run.
import { test, expect } from 'vitest'
import { createCommandConsent, commandRunId } from '../src/services/commandConsent.js'

test('a command allowed once runs once; a trusted one every time; cancel records nothing', () => {
  const c = createCommandConsent()
  expect(c.consume('ls')).toBe(false)
  c.record(' ls ', 'allowOnce')
  expect(c.has('ls')).toBe(true)
  expect(c.consume('ls')).toBe(true)
  expect([c.has('ls'), c.consume('ls')]).toEqual([false, false])
  c.record('du -sk /', 'trust')
  c.record('du -sk /', 'allowOnce')
  expect([c.consume('du -sk /'), c.consume('du -sk /'), c.has('du -sk /')]).toEqual([true, true, true])
  c.record('rm x', 'cancel')
  expect(c.has('rm x')).toBe(false)
  c.record('df', 'allowOnce')
  c.record('df', 'trust')
  expect([c.consume('df'), c.consume('df')]).toEqual([true, true])
})

test('run ids carry the time and eight base-36 characters', () => {
  expect(commandRunId(1700000000000, () => 0.5)).toBe('cmd_1700000000000_iiiiiiii')
  expect(commandRunId()).toMatch(/^cmd_\d+_[0-9a-z]{8}$/)
})
