// The rows that stand in for a workspace entry that could not be opened: a
// log file or a command, each with a text that says why and what to do, a
// session of its own and the status that asks for attention.
import { test, expect, vi, beforeEach } from 'vitest'

const buffers = vi.hoisted(() => [])
vi.mock('../src/services/fileCommands.js', () => ({
  openMemoryBuffer: async (label, content) => {
    buffers.push({ label, content })
    return { fileId: `m${buffers.length}`, filePath: label, lineCount: content.split('\n').length - 1 }
  },
  getLineLengths: async () => [1, 2],
}))
vi.mock('../src/services/raCommands.js', () => ({ createSession: async (fileId) => `ra_${fileId}` }))
const { createWorkspaceStore } = await import('../src/stores/workspace.js')

beforeEach(() => (buffers.length = 0))

test.each([
  ['a command', '  adb logcat -d ', 'Command not allowed', {
    label: '[command] adb logcat -d', sourceType: 'command', sourcePath: 'adb logcat -d',
    content: '[Command workspace could not be prepared]\n\nCommand: adb logcat -d\n\nReason: Command not allowed\n\nEdit the command in Workspace Manager and Apply when fixed.\n',
  }],
  ['an empty command', '   ', 'No command', {
    label: '[command] (empty command)', sourceType: 'command', sourcePath: '(empty command)',
    content: '[Command workspace could not be prepared]\n\nCommand: (empty command)\n\nReason: No command\n\nEdit the command in Workspace Manager and Apply when fixed.\n',
  }],
])('the placeholder of %s explains itself and needs attention', async (_, command, reason, want) => {
  const ws = createWorkspaceStore()
  const fileId = await ws.addWorkspacePlaceholderCommand(command, reason)
  expect(buffers).toEqual([{ label: want.label, content: want.content }])
  expect(ws.find(fileId)).toMatchObject({ sourceType: want.sourceType, sourcePath: want.sourcePath, status: 'missingFile', sessionId: `ra_${fileId}` })
})

test('the file placeholder keeps its own text', async () => {
  const ws = createWorkspaceStore()
  const fileId = await ws.addWorkspacePlaceholderFile('', 'No such file')
  expect(buffers[0].label).toBe('(unknown path)')
  expect(buffers[0].content).toBe('[Log file could not be opened]\n\nPath: (unknown path)\n\nReason: No such file\n\n' +
    'Open Workspace Manager: set the correct log path, then Apply to attach the log and session.\n')
  expect(ws.find(fileId)).toMatchObject({ sourceType: 'file', status: 'missingFile' })
})
