// The texts of the report template's data tokens and layout blocks as the
// editor's Insert menu puts them in.

export function reportTagText(kind, o = {}) {
  switch (kind) {
    case 'searchResults':
      return `{{report:searchResults nodeId="${o.nodeId}" mode="auto" pdf_fontsize="${o.tableFontSize}" html_fontsize="${o.tableFontSize}"}}`
    case 'marker':
      return `{{report:marker markerId="${o.markerId}" pdf_fontsize="${o.bodyFontSize}" html_fontsize="${o.bodyFontSize}"}}`
    case 'globalVar':
      return `{{report:globalVar name="${o.name}"}}`
    case 'graph':
      return `{{report:graph nodeId="${o.nodeId}"}}`
    default:
      return `{{report:${kind}}}`
  }
}

export const HORIZONTAL_RULE_HTML = '<p style="border:none;border-top:2px solid var(--tv-text-dim);height:0;margin:0.65em 0;padding:0;line-height:0">\u200b</p>'
export const PAGE_BREAK_HTML = '<p style="page-break-after:always;break-after:page;height:0;margin:0;padding:0;line-height:0;overflow:hidden;font-size:0">\u200b</p>'
