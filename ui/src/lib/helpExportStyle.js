// The style sheet of the exported help site: the two-column start page
// with its drag handle, the contents panel and the chapter pages, in light
// colours, ending with the note tables.
export const HELP_EXPORT_CSS = `
* { box-sizing: border-box; }
html, body { margin: 0; padding: 0; }
body { font-family: "Liberation Sans", Arial, Helvetica, sans-serif; font-size: 15px; line-height: 1.55; color: #1f2328; background: #ffffff; }
a { color: #0b62c4; }

/* start page */
body.help-start { height: 100vh; overflow: hidden; }
body.help-start.dragging { user-select: none; -webkit-user-select: none; }
.help-columns { display: flex; height: 100vh; }
.help-nav-col { width: 300px; min-width: 160px; display: flex; flex-direction: column; background: #f6f8fa; }
.help-doc-col { flex: 1; min-width: 180px; display: flex; flex-direction: column; }
.col-title { margin: 0; padding: 8px 12px; font-size: 14px; font-weight: 600; border-bottom: 1px solid #d0d7de; background: #f6f8fa; }
.help-columns iframe { flex: 1; width: 100%; border: 0; }
.resize-handle { width: 5px; flex: none; cursor: col-resize; background: #d0d7de; }
.resize-handle:hover { background: #8c959f; }
.drag-overlay { position: fixed; inset: 0; z-index: 10; cursor: col-resize; }

/* contents page */
body.help-toc { background: #f6f8fa; }
.toc-panel { padding: 8px 6px; }
.toc-title { margin: 4px 6px 8px; font-size: 14px; }
.toc ul { list-style: none; margin: 0; padding: 0; }
.toc-chapter { display: flex; align-items: center; gap: 2px; }
.toc-toggle, .toc-spacer { width: 22px; height: 22px; flex: none; }
.toc-toggle { border: 0; background: transparent; cursor: pointer; color: #57606a; font-size: 13px; padding: 0; }
.toc a { display: block; flex: 1; padding: 3px 6px; border-radius: 4px; color: #1f2328; text-decoration: none; }
.toc a:hover { background: #eaeef2; }
.toc a.active { background: #ddf4ff; color: #0b62c4; font-weight: 600; }
.toc-sections { padding-left: 24px !important; }
.toc-sections a { font-size: 13.5px; color: #424a53; }
.toc-section.level-3 { padding-left: 18px; }
.toc-section.level-4 { padding-left: 30px; font-size: 13px; }

/* chapter pages */
body.help-chapter { padding: 16px 28px 48px; max-width: 980px; }
.chapter-title { font-size: 26px; margin: 4px 0 16px; padding-bottom: 8px; border-bottom: 1px solid #d0d7de; }
.help-article h2 { font-size: 21px; margin: 28px 0 10px; padding-bottom: 4px; border-bottom: 1px solid #eaeef2; }
.help-article h3 { font-size: 17px; margin: 22px 0 8px; }
.help-article h4 { font-size: 15px; margin: 18px 0 6px; }
.help-article code { font-family: "JetBrains Mono", "Liberation Mono", monospace; font-size: 13px; background: #f3f4f6; padding: 1px 4px; border-radius: 3px; }
.help-article pre { background: #f6f8fa; border: 1px solid #d0d7de; border-radius: 6px; padding: 10px 12px; overflow: auto; }
.help-article pre code { background: transparent; padding: 0; }
.help-article table { border-collapse: collapse; margin: 12px 0; }
.help-article th, .help-article td { border: 1px solid #d0d7de; padding: 5px 10px; vertical-align: top; text-align: left; }
.help-article th { background: #f6f8fa; }
.help-article blockquote { margin: 12px 0; padding: 4px 14px; border-left: 4px solid #d0d7de; color: #57606a; }
.help-article figure { margin: 18px 0; }
.help-article figure img, .help-article img { max-width: 100%; height: auto; border: 1px solid #d0d7de; border-radius: 4px; }
.help-article figcaption { font-size: 13.5px; color: #57606a; margin-top: 6px; }

/* note tables */
table.help-note-table { width: 100%; border-collapse: collapse; margin: 14px 0; background: #f0f7ff; border: 1px solid #b6d7f5; }
table.help-note-table td { border: 0; padding: 8px 12px; vertical-align: top; }
td.help-note-label-col { width: 70px; color: #0b62c4; font-size: 13px; border-right: 1px solid #b6d7f5; }
td.help-note-body-col > p:first-child, .help-note-body-inner > :first-child { margin-top: 0; }
td.help-note-body-col > p:last-child, .help-note-body-inner > :last-child { margin-bottom: 0; }
`
