// The workspace file: paths relative to its folder, the composed text, and
// the parsing with its defaults, skipped entries and refused versions.
import { test, expect } from 'vitest'
import { workspaceFolder, pathForFile, pathFromFile, composeWorkspace, parseWorkspace, withWorkspaceExtension, textDigest, workspaceComposition } from '../src/lib/workspaceFile.js'

test('the folder of a workspace file and paths written and read against it', () => {
  expect([workspaceFolder('/w/a.tvworkspace'), workspaceFolder('a.tvworkspace'), workspaceFolder('/a.tvworkspace'), workspaceFolder('C:\\w\\x\\a.tvbatch')])
    .toEqual(['/w', '.', '.', 'C:/w/x'])
  const written = [
    ['/w/logs/a.log', '/w', 'logs/a.log'],
    ['/w2/a.log', '/w', '/w2/a.log'], // a sibling folder sharing the prefix is not inside
    ['/W/a.log', '/w', '/W/a.log'], // letter case counts
    ['D:\\other\\a.log', 'C:/w', 'D:/other/a.log'],
    ['C:\\w\\a.log', 'C:/w/', 'a.log'],
    ['x/a.log', '.', 'x/a.log'],
  ]
  for (const [path, folder, want] of written) expect(pathForFile(path, folder), path).toBe(want)
  const read = [
    ['logs/a.log', '/w', '/w/logs/a.log'],
    ['/abs/a.log', '/w', '/abs/a.log'],
    ['d:\\x\\a.log', '/w', 'd:/x/a.log'],
    ['../up/a.log', '/w/', '/w/../up/a.log'],
    ['a.log', '.', 'a.log'],
  ]
  for (const [path, folder, want] of read) expect(pathFromFile(path, folder), path).toBe(want)
})

test('saving writes the rows in the workspace, relative paths and no absent keys', () => {
  const rows = [
    { sourceType: 'file', sourcePath: '/w/a.log', metadata: { filePath: '/w/a.log' }, sessionPath: '/w/f/a.tvfilter', enabled: true, openByDefault: false, autoRun: true, includeInBatch: true },
    { sourceType: 'file', sourcePath: '/x.log', sessionPath: null, enabled: true, openByDefault: true, autoRun: false, includeInBatch: false },
    { sourceType: 'command', sourcePath: 'du -sk /', sessionPath: null, enabled: false, openByDefault: true, autoRun: false, includeInBatch: true },
  ]
  expect(composeWorkspace(rows, '/w/set.tvworkspace')).toBe(`{
  "version": 2,
  "entries": [
    {
      "sourceType": "file",
      "sourceFilePath": "a.log",
      "sessionFilePath": "f/a.tvfilter",
      "enabled": true,
      "openByDefault": false,
      "autoRun": true
    },
    {
      "sourceType": "command",
      "sourceCommand": "du -sk /",
      "enabled": false,
      "openByDefault": true,
      "autoRun": false
    }
  ]
}`)
})

test('reading takes defaults, trims, skips entries without a source and ignores other keys', () => {
  const text = JSON.stringify({
    version: 1, activeWorkspace: 'x', extra: true,
    entries: [
      { sourceFilePath: ' logs/a.log ', sessionFilePath: '  ', colour: 'red' },
      { sourceType: 'command', sourceCommand: ' ls ', enabled: 0, openByDefault: false, autoRun: 'yes' },
      { sourceType: 'Command', sourceFilePath: 'b.log', autoRun: false },
      { sourceType: 'command', sourceFilePath: 'c.log' },
      { sourceType: 'file', sourceCommand: 'ls' },
      null,
    ],
  })
  expect(parseWorkspace(text, '/w/set.tvbatch')).toEqual([
    { sourceType: 'file', source: '/w/logs/a.log', sessionPath: null, enabled: true, openByDefault: true, autoRun: false },
    { sourceType: 'command', source: 'ls', sessionPath: null, enabled: false, openByDefault: false, autoRun: true },
    { sourceType: 'file', source: '/w/b.log', sessionPath: null, enabled: true, openByDefault: true, autoRun: false },
  ])
})

test('a text that starts with a byte-order mark reads as the same text without it', () => {
  const text = JSON.stringify({ version: 2, entries: [{ sourceFilePath: 'a.log' }] })
  expect(parseWorkspace('\uFEFF' + text, '/w/m.tvworkspace')).toEqual(parseWorkspace(text, '/w/m.tvworkspace'))
  expect(parseWorkspace('\uFEFF' + text, '/w/m.tvworkspace')).toHaveLength(1)
})

test('texts that are not workspaces are refused with their messages', () => {
  const cases = [
    ['{"version":3,"entries":[]}', 'Unsupported batch workspace version: 3'],
    ['{"entries":[]}', 'Unsupported batch workspace version: undefined'],
    ['{"version":2,"entries":{}}', 'Invalid batch workspace: entries must be an array'],
  ]
  for (const [text, message] of cases) expect(() => parseWorkspace(text, '/w/a.tvworkspace'), text).toThrow(message)
  expect(() => parseWorkspace('{"version":', '/w/a.tvworkspace')).toThrow(SyntaxError)
})

test('the extension is added unless there is one, and the digest is that of the UTF-8 bytes', async () => {
  expect([withWorkspaceExtension('/w/a'), withWorkspaceExtension('/w/a.TVBATCH'), withWorkspaceExtension('/w/a.tvworkspace')])
    .toEqual(['/w/a.tvworkspace', '/w/a.TVBATCH', '/w/a.tvworkspace'])
  expect(await textDigest('abc')).toBe('ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad')
  expect(await textDigest('é')).toBe('4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c')
})

test('the composition changes with the rows in the workspace, their flags and the path, not with other rows', () => {
  const row = (extra) => ({ sourceType: 'file', sourcePath: '/w/a.log', sessionPath: null, enabled: true, openByDefault: true, autoRun: false, includeInBatch: true, ...extra })
  const base = workspaceComposition([row(), row({ includeInBatch: false, sourcePath: '/w/b.log' })], '/w/x.tvworkspace')
  expect(workspaceComposition([row()], '/w/x.tvworkspace')).toBe(base)
  expect(workspaceComposition([row({ includeInBatch: false, sourcePath: '/w/c.log' }), row()], '/w/x.tvworkspace')).toBe(base)
  for (const changed of [[row({ autoRun: true })], [row({ sessionPath: '/w/f.tvfilter' })], [row(), row({ sourcePath: '/w/b.log' })], []]) {
    expect(workspaceComposition(changed, '/w/x.tvworkspace')).not.toBe(base)
  }
  expect(workspaceComposition([row()], '/w/y.tvworkspace')).not.toBe(base)
})
