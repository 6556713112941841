// Rules of the pattern-discovery dialog: row ids, the quality badge, the
// rows and selection after a merge, and the found-patterns sentence.

let nextRowId = 0

// Each row received gets an id of its own (to key the table and selection).
export function withRowIds(rows) {
  return (rows ?? []).map((r) => ({ ...r, rowId: ++nextRowId }))
}

export function qualityBadge(row) {
  if (row.isMerged) return { text: 'merged', level: 'merged', title: 'Manually merged pattern' }
  const c = Number(row.confidence) || 0
  return { text: `${Math.round(100 * c)}%`, level: c >= 0.9 ? 'high' : c >= 0.7 ? 'medium' : 'low' }
}

// After an automatic merge: the new rows whose regex was selected before
// stay selected; the notice tells when nothing could be merged.
export function afterAutoMerge(sentCount, merged, selected) {
  const rows = withRowIds(merged)
  const chosen = new Set(selected.map((r) => r.regex))
  return {
    rows,
    selected: rows.filter((r) => chosen.has(r.regex)),
    notice: rows.length === sentCount ? 'No further merges possible — patterns are already maximally condensed.' : '',
  }
}

// After merging the selection: the merged row first and alone selected,
// then the rows that were not part of the merge.
export function afterMergeSelected(rows, selected, mergedRow) {
  const [merged] = withRowIds([mergedRow])
  const gone = new Set(selected.map((r) => r.regex))
  return { rows: [merged, ...rows.filter((r) => !gone.has(r.regex))], selected: [merged] }
}

export const mergeRequest = (selected) => selected.map((r) => ({ sigParts: r.sigParts, count: r.count, example: r.example }))

export const addedText = (n) => `Added ${n} discovered pattern${n === 1 ? '' : 's'}`
