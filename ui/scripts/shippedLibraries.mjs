// The list of libraries and fonts the application ships, built from the
// project's own lists when the interface is built: the interface's npm
// dependencies (ui/package.json) and the Debian packages that scripts/setup
// installs for the back end, with versions and licence texts as installed.
import { readFileSync, existsSync, readdirSync } from 'node:fs'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'

// Packages of scripts/setup that are tools or used only by tests, not shipped.
const NOT_SHIPPED = /^(build-essential|cmake|ninja-build|pkg-config|git|ca-certificates|brotli|poppler-utils|qpdf|libgtest-dev|libgmock-dev|chromium|xvfb|xauth|x11-utils|libclang-rt-.*|fonts-.*|nodejs|npm)$/

// The names inside the `packages=( ... )` list of a setup script.
export function setupPackages(script) {
  const m = /packages=\(([\s\S]*?)\n\)/.exec(script)
  if (!m) return []
  return m[1].split(/\s+/).map((w) => w.trim()).filter((w) => w && !w.startsWith('#'))
}

export const shippedBackEnd = (names) => names.filter((n) => !NOT_SHIPPED.test(n))

// The first licence named in a Debian machine-readable copyright file.
export function debianLicence(copyright) {
  const m = /^License:\s*(\S.*)$/m.exec(copyright ?? '')
  return m ? m[1].trim() : 'see licence text'
}

function read(path) {
  try {
    return readFileSync(path, 'utf8')
  } catch {
    return ''
  }
}

function licenceFile(dir) {
  if (!existsSync(dir)) return ''
  const f = readdirSync(dir).find((n) => /^licen[cs]e/i.test(n))
  return f ? read(join(dir, f)) : ''
}

function dpkgVersion(name) {
  try {
    return execFileSync('dpkg-query', ['-W', '-f=${Version}', name], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim() || '?'
  } catch {
    return '?'
  }
}

export function collectShipped(uiRoot) {
  const pkg = JSON.parse(read(join(uiRoot, 'package.json')) || '{}')
  const frontend = Object.keys(pkg.dependencies ?? {}).filter((n) => !n.startsWith('@fontsource/')).sort().map((name) => {
    const dir = join(uiRoot, 'node_modules', name)
    const j = JSON.parse(read(join(dir, 'package.json')) || '{}')
    return { name, version: j.version ?? '?', licence: j.license ?? '?', url: j.homepage ?? `https://www.npmjs.com/package/${name}`,
      description: j.description ?? '', text: licenceFile(dir) }
  })
  const setup = read(join(uiRoot, '..', 'scripts', 'setup'))
  const backend = shippedBackEnd(setupPackages(setup)).map((name) => {
    const copyright = read(`/usr/share/doc/${name}/copyright`)
    return { name, version: dpkgVersion(name), licence: debianLicence(copyright), url: `https://packages.debian.org/bookworm/${name}`,
      description: 'Debian package linked by the back end', text: copyright }
  })
  const fonts = [
    { name: 'Liberation Fonts (Sans, Mono)', version: '2.00.1', licence: 'SIL Open Font License 1.1', url: 'https://github.com/liberationfonts/liberation-fonts',
      description: 'Report fonts of the PDF and HTML reports', text: read('/usr/share/doc/fonts-liberation/copyright') },
    { name: 'JetBrains Mono', version: '2.304', licence: 'SIL Open Font License 1.1', url: 'https://www.jetbrains.com/lp/mono/',
      description: 'Bundled view font of the log, results and table views', text: licenceFile(join(uiRoot, 'node_modules', '@fontsource', 'jetbrains-mono')) },
  ]
  return { frontend, backend, fonts }
}

// A Vite plugin answering the module `virtual:shipped-libraries`.
export function shippedLibrariesPlugin(uiRoot) {
  const id = 'virtual:shipped-libraries'
  return {
    name: 'shipped-libraries',
    resolveId: (source) => (source === id ? `\0${id}` : null),
    load: (resolved) => (resolved === `\0${id}` ? `export default ${JSON.stringify(collectShipped(uiRoot))}` : null),
  }
}
