// Wrappers of the file and service commands: each passes its parameters
// under the command's argument keys.
import { invoke } from '../bridge/index.js'

export const openFile = (path) => invoke('open_file', { path })
export const openMemoryBuffer = (sourceLabel, content) => invoke('open_memory_buffer', { sourceLabel, content })
export const updateMemoryBuffer = (fileId, sourceLabel, content) => invoke('update_memory_buffer', { fileId, sourceLabel, content })
export const closeFile = (fileId) => invoke('close_file', { fileId })
export const getLines = (fileId, start, end) => invoke('get_lines', { fileId, start, end })
export const getLineLengths = (fileId, buckets) => invoke('get_line_lengths', buckets ? { fileId, buckets } : { fileId })
export const getFileRangeText = (fileId, start, end) => invoke('get_file_range_text', { fileId, start, end })
export const getLinesWithMeta = (fileId, start, end) => invoke('get_lines_with_meta', { fileId, start, end })
export const getFileMetadata = (fileId) => invoke('get_file_metadata', { fileId })
export const copyLinesToClipboard = (fileId, startLine, endLine, startChar, endChar) =>
  invoke('copy_lines_to_clipboard', { fileId, startLine, endLine, startChar, endChar })
export const searchFileSubstringLines = (fileId, query, caseInsensitive) =>
  invoke('search_file_substring_lines', { fileId, query, caseInsensitive })
export const clearLineMeta = (fileId) => invoke('clear_line_meta', { fileId })
export const removeGeneratedFile = (path) => invoke('remove_generated_file', { path })
export const writeTextFile = (path, content) => invoke('write_text_file', { path, content })
export const writeClipboardText = (text) => invoke('write_clipboard_text', { text })
export const writeClipboardHtml = (html, plainText) => invoke('write_clipboard_html', { html, plainText })
export const runCommandCapture = (command, timeoutMs, runId) => invoke('run_command_capture', { command, timeoutMs, runId })
export const cancelCommandRun = (runId) => invoke('cancel_command_run', { runId })
