// The full licence texts of the About dialog: one per component, each
// opened by a rule of 78 "=" and the component's name.
export const RULE = '='.repeat(78)

export function licenceDigest(rows) {
  return rows.map((r) => `${RULE}\n${r.name}\n${RULE}\n${String(r.text || '(no licence text shipped with this component)').trim()}\n`).join('\n')
}
