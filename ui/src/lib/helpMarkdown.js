// Help chapters from Markdown to HTML: the chapter's own level-1 title left
// out, note blocks as note tables, heading ids, chapter and external links,
// and image sources rewritten for where the page is shown.
import { Marked } from 'marked'
import { createSlugCounter, codeFenceTracker } from './helpCatalog.js'

export function escapeAttr(text) {
  return String(text ?? '').replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c])
}

const decode = (s) =>
  s.replace(/&nbsp;/g, ' ').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&amp;/g, '&')

// The text of a piece of HTML, for heading ids.
export const htmlText = (html) => decode(String(html).replace(/<[^>]*>/g, ''))

// "chapter:id#section" to { chapterId, sectionId }, or null for another target.
export function chapterTarget(href) {
  const s = String(href ?? '')
  if (!s.startsWith('chapter:')) return null
  const rest = s.slice('chapter:'.length)
  const hash = rest.indexOf('#')
  return hash < 0 ? { chapterId: rest, sectionId: '' } : { chapterId: rest.slice(0, hash), sectionId: rest.slice(hash + 1) }
}

function noteTable(bodyHtml) {
  const html = bodyHtml.trim()
  if (!html) return ''
  const single = /^<p>([\s\S]*)<\/p>$/.exec(html)
  const body = single && !single[1].includes('<p>') ? single[1] : `<div class="help-note-body-inner">${html}</div>`
  return (
    '<table class="help-note-table" role="note"><tbody><tr>' +
    '<td class="help-note-label-col"><strong>NOTE</strong></td>' +
    `<td class="help-note-body-col">${body}</td></tr></tbody></table>`
  )
}

// Replaces each note (a "::: note" block up to a ":::" line, or a one-line
// "::: note text :::") by a placeholder paragraph; answers the text and the
// notes' Markdown bodies. Notes inside fenced code stay as they are.
function takeNotes(markdown) {
  const lines = markdown.split('\n')
  const out = []
  const notes = []
  const inFence = codeFenceTracker()
  const placeholder = (body) => {
    out.push('', `HELPNOTEPLACEHOLDER${notes.length}X`, '')
    notes.push(body)
  }
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i]
    if (inFence(line)) {
      out.push(line)
      continue
    }
    const one = /^:::\s*note\s+(.*?)\s*:::\s*$/.exec(line)
    if (one) {
      placeholder(one[1])
      continue
    }
    if (/^:::\s*note\s*$/.test(line)) {
      const end = lines.findIndex((l, k) => k > i && /^:::\s*$/.test(l))
      if (end > 0) {
        placeholder(lines.slice(i + 1, end).join('\n'))
        i = end
        continue
      }
    }
    out.push(line)
  }
  return { text: out.join('\n'), notes }
}

// Renders one chapter's Markdown. links: 'app' keeps chapter links as
// "chapter:" targets with their data attributes; 'export' turns them into
// plain links between the exported chapter pages.
export function renderHelpMarkdown(markdown, { links = 'app' } = {}) {
  let text = String(markdown ?? '')
  const lines = text.split('\n')
  if (/^#\s/.test(lines[0] ?? '')) text = lines.slice(1).join('\n')
  const nextId = createSlugCounter()
  const md = new Marked({ gfm: true, breaks: false })
  md.use({
    renderer: {
      heading({ tokens, depth }) {
        const inner = this.parser.parseInline(tokens)
        return `<h${depth} id="${escapeAttr(nextId(htmlText(inner)))}">${inner}</h${depth}>\n`
      },
      link({ href, title, tokens }) {
        const inner = this.parser.parseInline(tokens)
        const t = title ? ` title="${escapeAttr(title)}"` : ''
        const target = chapterTarget(href)
        if (target && links === 'export') {
          const url = `../chapters/${target.chapterId}.html${target.sectionId ? `#${target.sectionId}` : ''}`
          return `<a href="${escapeAttr(url)}" class="help-chapter-link"${t}>${inner}</a>`
        }
        if (target) {
          return (
            `<a href="${escapeAttr(href)}" class="help-chapter-link" data-chapter-id="${escapeAttr(target.chapterId)}"` +
            ` data-section-id="${escapeAttr(target.sectionId)}"${t}>${inner}</a>`
          )
        }
        if (/^https?:\/\//i.test(href)) {
          return `<a href="${escapeAttr(href)}" class="help-external-link" target="_blank" rel="noopener noreferrer"${t}>${inner}</a>`
        }
        return `<a href="${escapeAttr(href)}"${t}>${inner}</a>`
      },
    },
  })
  const { text: body, notes } = takeNotes(text)
  const noteHtml = notes.map((n) => noteTable(md.parse(n)))
  return md.parse(body).replace(/<p>HELPNOTEPLACEHOLDER(\d+)X<\/p>\n?/g, (_, k) => noteHtml[Number(k)])
}

// Rewrites the source of every image: fn(src) answers the new source, or
// null to leave it.
export function rewriteImageSources(html, fn) {
  return String(html).replace(/(<img\b[^>]*?\ssrc\s*=\s*)("([^"]*)"|'([^']*)')/gi, (all, head, _q, dq, sq) => {
    const next = fn(decode(dq ?? sq))
    return next == null ? all : `${head}"${escapeAttr(next)}"`
  })
}

// The file name of an "assets/name" or "./assets/name" source, else null.
export function helpAssetName(src) {
  const m = /^(?:\.\/)?assets\/([^/?#]+)$/.exec(String(src))
  return m ? m[1] : null
}
