// The analysis screen's view of its session: the node list, the selected
// node, the node the tree should expand next, the copied subtree and the
// regular-expression macros, each read again from the back end on demand.
import { ref, computed } from 'vue'
import * as ra from './raCommands.js'

// `sessionId()` reads the screen's current session.
export function createSessionTree(sessionId) {
  const tree = ref([])
  const selectedNodeId = ref('root')
  const expandNodeId = ref(null)
  const copiedSubtree = ref(null)
  const regexMacros = ref({})

  const nodesById = computed(() => new Map(tree.value.map((n) => [n.id, n])))
  const selectedNode = computed(() => nodesById.value.get(selectedNodeId.value) ?? null)
  const parentNode = computed(() => nodesById.value.get(selectedNode.value?.parentId ?? 'root') ?? null)
  const isRoot = computed(() => selectedNodeId.value === 'root')

  async function reloadTree() {
    if (!sessionId()) return
    tree.value = await ra.getTree(sessionId())
  }
  async function reloadMarkers() {
    if (sessionId()) await ra.getMarkers(sessionId())
  }
  async function reloadRegexMacros() {
    if (!sessionId()) return
    try {
      regexMacros.value = (await ra.getRegexMacros(sessionId())) ?? {}
    } catch {
      regexMacros.value = {}
    }
  }

  return {
    tree, selectedNodeId, expandNodeId, copiedSubtree, regexMacros,
    nodesById, selectedNode, parentNode, isRoot,
    reloadTree, reloadMarkers, reloadRegexMacros,
    // The empty tree with the root selected.
    clear() {
      tree.value = []
      selectedNodeId.value = 'root'
    },
  }
}
