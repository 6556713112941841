// The theme's custom properties: every token with its light value on the
// root and its dark value under html.dark-mode, and no block without one.
import { test, expect } from 'vitest'
import { readFileSync } from 'node:fs'

const css = readFileSync(new URL('../src/theme/theme.css', import.meta.url), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '')

// The declarations of the first rule whose selector is exactly `selector`.
function block(selector) {
  const m = new RegExp(`(?:^|})\\s*${selector.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\s*{([^}]*)}`).exec(css)
  expect(m, `no ${selector} rule`).not.toBeNull()
  return Object.fromEntries(m[1].split(';').map((d) => d.trim()).filter(Boolean).map((d) => {
    const at = d.indexOf(':')
    return [d.slice(0, at).trim(), d.slice(at + 1).trim()]
  }))
}

// Property, light value, dark value.
const TOKENS = [
  ['--tv-bg-base', '#f3f5f9', '#1a1a2e'],
  ['--tv-bg-panel', '#ffffff', '#16213e'],
  ['--tv-bg-panel-2', '#eef2f7', '#1a1a2e'],
  ['--tv-bg-bar', '#e8ecf4', '#121c34'],
  ['--tv-border', '#c5cdd8', '#2a3551'],
  ['--tv-border-strong', '#94a3b8', '#0f3460'],
  ['--tv-text', '#1e293b', '#e0e0e0'],
  ['--tv-text-muted', '#64748b', '#9cb2c9'],
  ['--tv-text-dim', '#64748b', '#888888'],
  ['--tv-text-soft', '#475569', '#b7c7db'],
  ['--tv-text-bright', '#0f172a', '#dbe7ff'],
  ['--tv-title', '#0f172a', '#d7e6fb'],
  ['--tv-section-label', '#334155', '#4a6fa5'],
  ['--tv-accent', '#2563eb', '#8ab4e0'],
  ['--tv-accent-muted', '#3b5998', '#6eaaff'],
  ['--tv-code-bg', 'rgba(15, 23, 42, .06)', 'rgba(0, 0, 0, .25)'],
  ['--tv-hint', '#64748b', '#7a8fa8'],
  ['--tv-hint2', '#94a3b8', '#6b7d94'],
  ['--tv-danger', '#dc2626', '#ff7b7b'],
  ['--tv-danger-soft', '#f87171', '#ffb4b4'],
  ['--tv-warn-icon', '#d97706', '#ffd166'],
  ['--tv-info-icon', '#2563eb', '#7ab8ff'],
  ['--tv-coral', '#e11d48', '#e94560'],
  ['--tv-canvas-bg', '#fafbfc', '#1a1a2e'],
  ['--tv-canvas-gutter', '#f1f5f9', '#16213e'],
  ['--tv-canvas-text', '#1e293b', '#e0e0e0'],
  ['--tv-canvas-line-num', '#475569', '#4a6fa5'],
  ['--tv-canvas-border', '#94a3b8', '#2a3551'],
  ['--tv-row-even', '#fafbfc', '#1a1a2e'],
  ['--tv-row-odd', '#f1f5f9', '#16213e'],
  ['--tv-table-header-bg', '#e2e8f0', '#1a2a4a'],
  ['--tv-table-header-text', '#475569', '#8ab4e0'],
  ['--tv-table-grid', '#cbd5e1', '#2a3551'],
  ['--tv-selection', 'rgba(37, 99, 235, .2)', 'rgba(0, 180, 216, .3)'],
  ['--tv-caret', '#e11d48', '#e94560'],
  ['--tv-search-tint', 'rgb(255, 200, 70)', 'rgb(255, 200, 70)'],
  ['--tv-search-tint-alpha', '.38', '.38'],
  ['--tv-cell-highlight', 'rgba(255, 210, 90, .45)', 'rgba(255, 210, 90, .45)'],
  ['--tv-btn-secondary', '#e2e8f0', '#1f2f54'],
  ['--tv-btn-secondary-hover', '#cbd5e1', '#273b66'],
  ['--tv-generated-shell', '#f8fafc', '#0f1729'],
  ['--tv-notification-item-bg', '#ffffff', '#12213a'],
  ['--tv-notification-item-border', '#cbd5e1', '#2a3e5c'],
  ['--tv-notification-detail', '#475569', '#b8c8de'],
  ['--tv-toast-bg', 'rgba(255, 255, 255, .98)', 'rgba(16, 30, 53, .97)'],
  ['--tv-toast-border', '#cbd5e1', '#2a3e5c'],
  ['--tv-status-hover-bg', 'rgba(37, 99, 235, .12)', 'rgba(74, 111, 165, .2)'],
  ['--tv-run-dialog-text', '#475569', '#c8d6e5'],
  ['--tv-textarea-subtle', '#64748b', '#8fa1bd'],
  ['--tv-report-autosave', '#334155', '#c8d9f5'],
  ['--tv-table-sort-active', '#1e40af', '#c8d8f6'],
  ['--tv-table-sort-muted', '#64748b', '#5a6b88'],
  ['--tv-table-filter-on', '#2563eb', '#6eaaff'],
  ['--tv-loading-text', '#64748b', '#8fa1bd'],
  ['--tv-cell-select', 'rgba(37, 99, 235, .12)', 'rgba(110, 170, 255, .16)'],
  ['--tv-scrollbar-thumb', 'rgba(100, 116, 139, .55)', 'rgba(74, 111, 165, .6)'],
  ['--tv-scrollbar-thumb-active', 'rgba(225, 29, 72, .75)', 'rgba(233, 69, 96, .8)'],
  ['--tv-help-panel-bg', '#e2e8f0', 'rgba(15, 52, 96, .5)'],
  ['--tv-help-panel-text', '#0f172a', '#d8e2ef'],
  ['--tv-help-panel-border', '#94a3b8', '#2a4a72'],
]

const light = block(':root')
const dark = block('html.dark-mode')
// Values compare without blanks, so "rgba(0, 0, 0, .25)" and "rgba(0,0,0,.25)" are one value.
const same = (v) => String(v ?? '').replace(/\s+/g, '').toLowerCase()

test.each(TOKENS)('%s is %s in light and %s in dark', (name, l, d) => {
  expect(same(light[name])).toBe(same(l))
  expect(same(dark[name])).toBe(same(d))
})

test('both schemes define exactly the listed tokens', () => {
  const names = TOKENS.map(([n]) => n).sort()
  expect(Object.keys(light).filter((k) => k.startsWith('--tv-')).sort()).toEqual(names)
  expect(Object.keys(dark).filter((k) => k.startsWith('--tv-')).sort()).toEqual(names)
})
