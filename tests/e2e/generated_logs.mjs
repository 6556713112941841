// Generated logs for the tests and benches that need many lines: a streamed
// writer of counted lines, and the small "hit"/"line" log of a given size.
import { createWriteStream, writeFileSync } from 'node:fs'
import { once } from 'node:events'

// Writes `count` lines, `lineAt(i)` each (without its line feed), streamed
// in chunks so that the whole text is never held.
export async function writeLines(path, count, lineAt) {
  const out = createWriteStream(path)
  let chunk = []
  for (let i = 0; i < count; i++) {
    chunk.push(lineAt(i))
    if (chunk.length === 20000) {
      if (!out.write(chunk.join('\n') + '\n')) await once(out, 'drain')
      chunk = []
    }
  }
  if (chunk.length) out.write(chunk.join('\n') + '\n')
  out.end()
  await once(out, 'finish')
}

// "hit N"/"line N" lines up to about `mib` MiB.
export function writeHitLog(path, mib) {
  const lines = []
  let bytes = 0
  for (let i = 0; bytes < mib * 1048576; ++i) {
    const l = `${i % 3 === 0 ? 'hit' : 'line'} ${i} svc=${i % 17} took=${i % 1000}ms\n`
    lines.push(l)
    bytes += l.length
  }
  writeFileSync(path, lines.join(''))
}
