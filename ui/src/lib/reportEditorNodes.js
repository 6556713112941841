// The report template editor's own nodes and configuration: data tokens
// ({{report:...}}) as atomic text nodes that are stored as plain text, the
// two-column block `layout-columns`, the theme classes and the node list.
import { TextNode, ElementNode, $applyNodeReplacement, $createTextNode, $getRoot, $isElementNode, $isTextNode } from 'lexical'
import { HeadingNode, QuoteNode } from '@lexical/rich-text'
import { ListNode, ListItemNode } from '@lexical/list'
import { TableNode, TableRowNode, TableCellNode } from '@lexical/table'

// One data token: "{{report:" then a name and anything up to "}}".
export const TOKEN_RE = /\{\{report:[A-Za-z]+[^}]*\}\}/

// A data token in the editor: one unit for the caret and deletion, shown as
// a chip; in the stored document it is an ordinary text node.
export class ReportTokenNode extends TextNode {
  static getType() {
    return 'report-token'
  }
  static clone(node) {
    return new ReportTokenNode(node.__text, node.__key)
  }
  static importJSON(json) {
    return $createReportTokenNode(json.text).updateFromJSON(json)
  }
  createDOM(config) {
    const el = super.createDOM(config)
    el.classList.add('report-token')
    return el
  }
  isTextEntity() {
    return true
  }
  canInsertTextBefore() {
    return false
  }
  canInsertTextAfter() {
    return false
  }
}
export const $createReportTokenNode = (text) => $applyNodeReplacement(new ReportTokenNode(text).setMode('token'))
export const $isReportTokenNode = (n) => n instanceof ReportTokenNode

// A plain text node holding a token is split so that the token becomes a
// token node (with the same format and style); a token node whose text is
// no longer exactly one token becomes plain text again.
function splitTokens(node) {
  if (!node.isSimpleText() || $isReportTokenNode(node)) return
  let current = node
  for (;;) {
    const m = TOKEN_RE.exec(current.getTextContent())
    if (!m) return
    const parts = current.splitText(m.index, m.index + m[0].length)
    const target = m.index === 0 ? parts[0] : parts[1]
    const token = $createReportTokenNode(target.getTextContent())
    token.setFormat(target.getFormat())
    token.setStyle(target.getStyle())
    target.replace(token)
    const rest = m.index === 0 ? parts[1] : parts[2]
    if (!rest) return
    current = rest
  }
}
function revertBrokenToken(node) {
  const text = node.getTextContent()
  const m = TOKEN_RE.exec(text)
  if (m && m.index === 0 && m[0].length === text.length) return
  const plain = $createTextNode(text)
  plain.setFormat(node.getFormat())
  plain.setStyle(node.getStyle())
  node.replace(plain)
}

export function registerReportTokens(editor) {
  const a = editor.registerNodeTransform(TextNode, splitTokens)
  const b = editor.registerNodeTransform(ReportTokenNode, revertBrokenToken)
  return () => {
    a()
    b()
  }
}

// Turns every token in the document into a token node (after a load, which
// runs no transforms).
export function $tokeniseDocument() {
  const walk = (n) => {
    if ($isElementNode(n)) for (const c of n.getChildren()) walk(c)
    else if ($isTextNode(n)) splitTokens(n)
  }
  walk($getRoot())
}

// A two-column block that holds other blocks.
export class LayoutColumnsNode extends ElementNode {
  static getType() {
    return 'layout-columns'
  }
  static clone(node) {
    return new LayoutColumnsNode(node.__key)
  }
  createDOM() {
    const el = document.createElement('div')
    el.className = 'report-column-layout'
    el.style.columnCount = '2'
    el.style.columnGap = '24px'
    return el
  }
  updateDOM() {
    return false
  }
  static importDOM() {
    return {
      div: (el) => (el.classList?.contains('report-column-layout') ? { conversion: () => ({ node: $createLayoutColumnsNode() }), priority: 2 } : null),
    }
  }
  exportDOM() {
    return { element: this.createDOM() }
  }
  // Children are restored by the parser; format, indent and direction start
  // from the defaults.
  static importJSON() {
    return $createLayoutColumnsNode()
  }
  exportJSON() {
    return { ...super.exportJSON(), type: 'layout-columns', version: 1 }
  }
}
export const $createLayoutColumnsNode = () => $applyNodeReplacement(new LayoutColumnsNode())

export const REPORT_EDITOR_NODES = [HeadingNode, QuoteNode, ListNode, ListItemNode, TableNode, TableRowNode, TableCellNode, LayoutColumnsNode, ReportTokenNode]

export const REPORT_EDITOR_THEME = {
  text: { underline: 'lex-text-underline', strikethrough: 'lex-text-strikethrough', underlineStrikethrough: 'lex-text-underline-strikethrough' },
  heading: { h1: 'lex-h1', h2: 'lex-h2', h3: 'lex-h3' },
  paragraph: 'lex-p',
  quote: 'lex-quote',
  list: { ul: 'lex-ul', ol: 'lex-ol', listitem: 'lex-li', nested: { list: 'lex-nested-ul', listitem: 'lex-nested-li' } },
  table: 'lex-table',
  tableCell: 'lex-td',
  tableRow: 'lex-tr',
}

// The stored form of an editor state: each token node is a text node of
// its own, which is how the report renderers find block tokens (a results
// table, a chart) inside a paragraph.
export function storedDocument(json) {
  const walk = (node) => {
    if (node.type === 'report-token') return { ...node, type: 'text', mode: 'normal' }
    return Array.isArray(node.children) ? { ...node, children: node.children.map(walk) } : node
  }
  return { ...json, root: walk(json.root) }
}
