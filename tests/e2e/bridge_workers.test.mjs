// The bridge's workers under more callers than it has: with every event
// stream it allows held open, many more calls than workers, sent at once
// (tree runs, which go to the pool, among quick ones), all answer in full.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startSablemoor } from './harness.mjs'

const EVENT_STREAMS = 16
const CALLS = 150
const RUNS = 30

test('calls sent at once beside every allowed event stream all answer', async () => {
  const app = await startSablemoor()
  const streams = []
  try {
    // A file and session each: a file runs one tree at a time.
    const text = Array.from({ length: 5000 }, (_, i) => `${i % 2 ? 'hit' : 'line'} ${i}\n`).join('')
    const sessions = []
    for (let i = 0; i < RUNS; ++i) {
      const logPath = join(app.home, 'tmp', `small-${i}.log`)
      writeFileSync(logPath, text)
      const { fileId } = await app.call('open_file', { path: logPath })
      const sessionId = await app.call('ra_create_session', { fileId })
      await app.call('ra_add_node', { sessionId, parentId: 'root', pattern: '^hit (\\d+)', replacement: '$1', searchType: 'pcre2' })
      sessions.push(sessionId)
    }

    for (let i = 0; i < EVENT_STREAMS; ++i) {
      const s = app.events()
      streams.push(s)
      await s.ready
    }
    const answers = await Promise.all(
      Array.from({ length: CALLS }, (_, i) =>
        i < RUNS
          ? app.invoke('ra_run', { sessionId: sessions[i], nodeId: 'root' }).then((r) => [r.status, r.body.totalResults ?? r.body.error])
          : app.invoke('test_mode_status').then((r) => [r.status, typeof r.body]),
      ),
    )
    const expected = Array.from({ length: CALLS }, (_, i) => (i < RUNS ? [200, 2500] : [200, 'object']))
    assert.deepEqual(answers, expected)
  } finally {
    for (const s of streams) s.close()
    await app.stop()
  }
})
