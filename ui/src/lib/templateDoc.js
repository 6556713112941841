// Loading and storing report template documents: editor-state JSON, or a
// legacy HTML template that is sanitised and converted to editor nodes; and
// the rebuild of a legacy template as editor state for the PDF renderer.
import { $getRoot, $createParagraphNode, $isElementNode, $isDecoratorNode } from 'lexical'
import { $generateNodesFromDOM } from '@lexical/html'
import { createHeadlessEditor } from '@lexical/headless'
import { sanitizeHtml } from './sanitizeHtml.js'
import { REPORT_EDITOR_NODES, $tokeniseDocument, storedDocument } from './reportEditorNodes.js'

export const isEditorStateText = (text) => String(text ?? '').trim().startsWith('{')

// The document as stored: editor-state JSON text.
export const editorStateJson = (editor) => JSON.stringify(storedDocument(editor.getEditorState().toJSON()))

// `html`, sanitised, as block nodes: loose inline nodes are gathered into paragraphs.
export function $htmlToBlocks(editor, html) {
  const dom = new DOMParser().parseFromString(sanitizeHtml(html), 'text/html')
  const blocks = []
  let loose = null
  for (const n of $generateNodesFromDOM(editor, dom)) {
    if ($isElementNode(n) && !n.isInline()) {
      loose = null
      blocks.push(n)
    } else if (!$isDecoratorNode(n) || n.isInline()) {
      if (!loose) blocks.push((loose = $createParagraphNode()))
      loose.append(n)
    }
  }
  return blocks
}

// Replaces the document with `html` ("<p></p>" when empty).
function $replaceWithHtml(editor, html) {
  const root = $getRoot()
  root.clear()
  root.append(...$htmlToBlocks(editor, html || '<p></p>'))
  if (root.getChildrenSize() === 0) root.append($createParagraphNode())
}

// Loads a template text into the editor: editor-state JSON when it starts
// with "{" and parses, else HTML. Tokens become token nodes.
export function loadTemplate(editor, text) {
  const t = String(text ?? '').trim()
  if (t.startsWith('{')) {
    try {
      editor.setEditorState(editor.parseEditorState(t))
      editor.update(() => $tokeniseDocument(), { discrete: true })
      return
    } catch {}
  }
  editor.update(() => {
    $replaceWithHtml(editor, t)
    $tokeniseDocument()
  }, { discrete: true })
}

// A legacy HTML template as editor-state JSON, built in an editor of its own.
export function rebuildEditorState(html, timeoutMs = 5000) {
  const work = new Promise((resolve, reject) => {
    try {
      const editor = createHeadlessEditor({ namespace: 'wox-lexical-pdf-export', nodes: REPORT_EDITOR_NODES, onError: reject })
      editor.update(() => $replaceWithHtml(editor, String(html ?? '').trim()), { discrete: true })
      resolve(editorStateJson(editor))
    } catch (e) {
      reject(e)
    }
  })
  let timer
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error('EditorState reconstruction timed out')), timeoutMs)
  })
  return Promise.race([work, timeout]).finally(() => clearTimeout(timer))
}
