// Creates the child filters that the pattern-discovery dialog chose: one
// search node per chosen pattern under the node, in selection order; the
// first failure ends the loop and the nodes added so far stay.
import { addedText } from '../lib/patternDiscovery.js'

export async function addDiscoveredPatterns({ commands, sessionId, parentId, rows, reloadTree, expand, report }) {
  let added = 0
  try {
    for (const row of rows) {
      await commands.addNode(sessionId, parentId, row.regex, '', 'pcre2')
      added++
    }
  } catch (e) {
    expand?.(parentId)
    await reloadTree()
    report.error('Failed to add discovered patterns', e)
    return added
  }
  expand?.(parentId)
  await reloadTree()
  report.info('Patterns added', addedText(added))
  return added
}

// Creates the ticked part of a suggested hierarchy under the parent node:
// each item is added as an empty search node under its mapped parent and
// then given its pattern and summary; items whose parent was not created
// are skipped. Answers true when every item went through.
export async function addSuggestedChildren({ commands, sessionId, parent, items, reloadTree, expand, report }) {
  const searchType = parent?.searchType || 'pcre2'
  const ids = new Map([['root', parent.id]])
  try {
    for (const item of items) {
      const parentId = ids.get(item.parentTempKey)
      if (!parentId) continue
      const id = await commands.addNode(sessionId, parentId, '', '', searchType)
      await commands.updateNode(sessionId, id, {
        pattern: item.searchPattern, replacement: item.replacePattern, searchType, resultView: 'text', tableConfig: null,
        summary: item.summary, extraPatterns: null, extraReplacements: null,
      })
      ids.set(item.tempKey, id)
    }
  } catch (e) {
    await reloadTree()
    report.error('Add suggested searches failed', e)
    return false
  }
  expand?.(parent.id)
  await reloadTree()
  report.info('Suggested searches added', `${items.length} node(s) in hierarchy`)
  return true
}
