// Packs the built interface (dist/) into the one file that the back end
// embeds: every file Brotli-compressed under its absolute path, and the
// SHA-256 (Base64) of every script bundle for the page's security policy.
//
// Layout, little-endian: "SBMUIPK1", u32 file count, u32 hash count; per
// file: u32 path length, path, u64 offset, u64 compressed size, u64 size;
// per hash: u32 length, text; then the compressed bytes (offsets count from
// their start).
import { readdirSync, readFileSync, writeFileSync, renameSync, mkdirSync } from 'node:fs'
import { join, relative, dirname, sep } from 'node:path'
import { brotliCompressSync, constants } from 'node:zlib'
import { createHash } from 'node:crypto'

const [dist, out] = process.argv.slice(2)
if (!dist || !out) {
  console.error('usage: pack.mjs DIST OUT')
  process.exit(2)
}

function walk(dir) {
  const found = []
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    if (e.name.startsWith('.')) continue
    const p = join(dir, e.name)
    if (e.isDirectory()) found.push(...walk(p))
    else if (e.isFile()) found.push(p)
  }
  return found
}

const files = walk(dist).sort()
if (!files.some((f) => relative(dist, f) === 'index.html')) {
  console.error(`[ui-pack] ${dist} holds no index.html`)
  process.exit(1)
}

const u32 = (n) => {
  const b = Buffer.alloc(4)
  b.writeUInt32LE(n)
  return b
}
const u64 = (n) => {
  const b = Buffer.alloc(8)
  b.writeBigUInt64LE(BigInt(n))
  return b
}

const index = []
const blobs = []
const hashes = []
let offset = 0
for (const f of files) {
  const raw = readFileSync(f)
  const key = '/' + relative(dist, f).split(sep).join('/')
  const compressed = brotliCompressSync(raw, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: raw.length < 1 << 20 ? 11 : 9,
      [constants.BROTLI_PARAM_SIZE_HINT]: raw.length,
    },
  })
  const path = Buffer.from(key, 'utf8')
  index.push(u32(path.length), path, u64(offset), u64(compressed.length), u64(raw.length))
  blobs.push(compressed)
  offset += compressed.length
  if (key.endsWith('.js')) hashes.push(`'sha256-${createHash('sha256').update(raw).digest('base64')}'`)
}
const hashPart = hashes.flatMap((h) => [u32(Buffer.byteLength(h)), Buffer.from(h)])
const pack = Buffer.concat([Buffer.from('SBMUIPK1'), u32(files.length), u32(hashes.length), ...index, ...hashPart, ...blobs])

mkdirSync(dirname(out), { recursive: true })
writeFileSync(out + '.tmp', pack)
renameSync(out + '.tmp', out)
console.error(`[ui-pack] ${files.length} files, ${pack.length} bytes packed into ${out}`)
