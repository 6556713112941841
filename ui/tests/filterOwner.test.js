// Which workspace row holds a filter file: paths compared in one spelling,
// the asking row itself and rows whose load of the file failed left out.
import { describe, it, expect } from 'vitest'
import { samePathKey, filterHolder, filterTakenText } from '../src/lib/filterOwner.js'

describe('the spelling of a path', () => {
  it.each([
    ['/a/b/x.tvfilter', '/a/b/x.tvfilter'],
    ['/a//b/./x.tvfilter', '/a/b/x.tvfilter'],
    ['/a/c/../b/x.tvfilter', '/a/b/x.tvfilter'],
    ['\\a\\b\\x.tvfilter', '/a/b/x.tvfilter'],
    ['/../x.tvfilter', '/x.tvfilter'],
    [' /a/x.tvfilter ', '/a/x.tvfilter'],
    ['a/../../x.tvfilter', '../x.tvfilter'],
  ])('%s is %s', (path, key) => expect(samePathKey(path)).toBe(key))
})

describe('the holder of a filter file', () => {
  const a = { sourceType: 'file', sourcePath: '/logs/a.log', metadata: { filePath: '/logs/a.log' }, sessionPath: '/f/x.tvfilter', status: 'ready' }
  const b = { sourceType: 'file', sourcePath: '/logs/b.log', sessionPath: '/f/x.tvfilter', status: 'sessionLoadError' }
  const c = { sourceType: 'command', sourcePath: 'adb logcat -d', sessionPath: '/f/c.tvfilter', status: 'ready' }
  const rows = [a, b, c]
  it.each([
    ['/f/x.tvfilter', null, a],
    ['/f/sub/../x.tvfilter', null, a],
    ['/f/x.tvfilter', b, a],
    ['/f/x.tvfilter', a, null], // the other row's load of it failed
    ['/f/c.tvfilter', a, c],
    ['/f/y.tvfilter', null, null],
    ['', null, null],
  ])('%s asked by %o', (path, self, holder) => expect(filterHolder(rows, path, self)).toBe(holder))

  it('names the holder as its tab does', () => {
    expect(filterTakenText('/f/x.tvfilter', a)).toBe('/f/x.tvfilter is already the filter file of the session of a.log. A filter file belongs to one open session: choose another file.')
    expect(filterTakenText('/f/c.tvfilter', c)).toContain('of the session of [cmd] adb logcat -d.')
  })
})
