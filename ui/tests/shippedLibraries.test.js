// The About dialog's lists: the back-end packages taken from the setup
// script (tools and test-only packages left out), the licence named in a
// Debian copyright file, and the licence digest.
import { test, expect } from 'vitest'
import { setupPackages, shippedBackEnd, debianLicence } from '../scripts/shippedLibraries.mjs'
import { licenceDigest, RULE } from '../src/lib/aboutText.js'

test('back-end libraries come from the setup script, without tools and test packages', () => {
  const script = 'set -e\npackages=(\n  cmake ninja-build libre2-dev\n  libgtest-dev libfmt-dev fonts-liberation chromium\n  libclang-rt-14-dev\n)\nother=(x)\n'
  expect(setupPackages(script)).toEqual(['cmake', 'ninja-build', 'libre2-dev', 'libgtest-dev', 'libfmt-dev', 'fonts-liberation', 'chromium', 'libclang-rt-14-dev'])
  expect(shippedBackEnd(setupPackages(script))).toEqual(['libre2-dev', 'libfmt-dev'])
  expect(setupPackages('no list here')).toEqual([])
})

test.each([
  ['Format: x\n\nFiles: *\nCopyright: 2020 A\nLicense: BSD-3-clause\n full text\n\nLicense: MIT\n', 'BSD-3-clause'],
  ['This package was debianized by someone.\nSee /usr/share/common-licenses/LGPL.\n', 'see licence text'],
  ['', 'see licence text'],
])('licence of a copyright file %#', (text, licence) => expect(debianLicence(text)).toBe(licence))

test('each licence text opens with a rule and the component name', () => {
  const digest = licenceDigest([{ name: 'vue', text: 'MIT License\n' }, { name: 'font', text: '' }])
  expect(digest.split('\n').slice(0, 4)).toEqual([RULE, 'vue', RULE, 'MIT License'])
  expect(RULE).toHaveLength(78)
  expect(digest).toContain(`${RULE}\nfont\n${RULE}\n(no licence text shipped with this component)`)
})
