// The full licence texts of the About dialog: one per component, each
// opened by a rule of 78 "=" and the component's name.
export const RULE = '='.repeat(78)

export function licenceDigest(rows) {
  return rows.map((r) => `${RULE}\n${r.name}\n${RULE}\n${String(r.text || '(no licence text shipped with this component)').trim()}\n`).join('\n')
}

// The project's licence file split for the Terms of Use tab: its title, its
// copyright line and its paragraphs (each one numbered section), every
// paragraph's lines joined into one.
export function licenceTerms(text) {
  const paragraphs = String(text ?? '').replace(/\r\n/g, '\n').split(/\n\s*\n/).map((p) => p.trim().split(/\s*\n\s*/).join(' ')).filter(Boolean)
  const [title = '', copyright = '', ...sections] = paragraphs
  return { title, copyright, sections }
}
