// The help catalogue as a static HTML site: start page with two frames,
// contents page, one page per chapter, style sheet and the screenshots,
// and the export run that asks for a folder and hands the files to the
// back end.
import { checkChapterId } from './helpCatalog.js'
import { renderHelpMarkdown, rewriteImageSources, helpAssetName, escapeAttr as esc } from './helpMarkdown.js'
import { HELP_EXPORT_CSS } from './helpExportStyle.js'

function page({ title, css, body, script = '' }) {
  return (
    '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n' +
    '<meta name="viewport" content="width=device-width, initial-scale=1">\n' +
    `<title>${esc(title)}</title>\n<link rel="stylesheet" href="${css}">\n</head>\n` +
    `${body}\n${script ? `<script>\n${script}\n</script>\n` : ''}</html>\n`
  )
}

const START_SCRIPT = `(function () {
  var KEY = 'helpDocNavLeftWidth';
  var nav = document.getElementById('navCol');
  var handle = document.getElementById('resizeHandle');
  var overlay = null, startX = 0, startW = 0;
  function clamp(w) { return Math.max(160, Math.min(window.innerWidth - 185, w)); }
  try {
    var saved = parseInt(localStorage.getItem(KEY), 10);
    if (saved > 0) nav.style.width = clamp(saved) + 'px';
  } catch (e) {}
  handle.addEventListener('mousedown', function (ev) {
    if (ev.button !== 0) return;
    ev.preventDefault();
    startX = ev.clientX;
    startW = nav.getBoundingClientRect().width;
    overlay = document.createElement('div');
    overlay.className = 'drag-overlay';
    document.body.appendChild(overlay);
    document.body.classList.add('dragging');
  });
  window.addEventListener('mousemove', function (ev) {
    if (!overlay) return;
    nav.style.width = clamp(startW + ev.clientX - startX) + 'px';
  });
  window.addEventListener('mouseup', function () {
    if (!overlay) return;
    overlay.remove();
    overlay = null;
    document.body.classList.remove('dragging');
    try { localStorage.setItem(KEY, String(Math.round(nav.getBoundingClientRect().width))); } catch (e) {}
  });
})();`

const TOC_SCRIPT = `(function () {
  function setOpen(row, open) {
    var toggle = row.querySelector('.toc-toggle');
    var list = row.nextElementSibling;
    if (!toggle || !list || !list.classList.contains('toc-sections')) return;
    list.hidden = !open;
    toggle.setAttribute('aria-expanded', open ? 'true' : 'false');
    toggle.setAttribute('aria-label', (open ? 'Collapse ' : 'Expand ') + toggle.getAttribute('data-title') + ' sub-topics');
    toggle.textContent = open ? '\\u25BE' : '\\u25B8';
  }
  document.querySelectorAll('.toc-toggle').forEach(function (t) {
    t.addEventListener('click', function () {
      var row = t.closest('.toc-chapter');
      setOpen(row, t.getAttribute('aria-expanded') !== 'true');
    });
  });
  document.querySelectorAll('.toc a').forEach(function (a) {
    a.addEventListener('click', function () {
      document.querySelectorAll('.toc a.active').forEach(function (x) { x.classList.remove('active'); });
      a.classList.add('active');
      var item = a.closest('.toc-item');
      var row = item && item.querySelector('.toc-chapter');
      if (row && row.querySelector('.toc-toggle')) setOpen(row, true);
    });
  });
})();`

function startPage(catalog, title) {
  const first = catalog.length ? `chapters/${catalog[0].id}.html` : ''
  const body =
    '<body class="help-start">\n<div class="help-columns">\n' +
    '<div id="navCol" class="help-nav-col"><h2 class="col-title">Contents</h2>' +
    '<iframe name="help_toc" src="toc.html" title="Documentation contents"></iframe></div>\n' +
    '<div id="resizeHandle" class="resize-handle" title="Drag to resize"></div>\n' +
    '<div class="help-doc-col"><h2 class="col-title">Documentation</h2>' +
    `<iframe name="help_doc" src="${esc(first)}" title="Documentation content"></iframe></div>\n</div>\n</body>`
  return page({ title, css: 'assets/help.css', body, script: START_SCRIPT })
}

function tocPage(catalog) {
  const items = catalog.map((ch, i) => {
    const label = `${i + 1}. ${ch.title}`
    const toggle = ch.sections.length
      ? `<button type="button" class="toc-toggle" aria-expanded="false" data-title="${esc(ch.title)}" aria-label="${esc(`Expand ${ch.title} sub-topics`)}">&#9656;</button>`
      : '<span class="toc-spacer"></span>'
    const row = `<div class="toc-chapter">${toggle}<a href="chapters/${ch.id}.html" target="help_doc">${esc(label)}</a></div>`
    const sections = ch.sections.length
      ? `\n<ul class="toc-sections" hidden>${ch.sections
          .map((s) => `<li><a class="toc-section level-${s.level}" href="chapters/${ch.id}.html#${encodeURIComponent(s.id)}" target="help_doc">${esc(s.title)}</a></li>`)
          .join('')}</ul>`
      : ''
    return `<li class="toc-item">${row}${sections}</li>`
  })
  const body =
    '<body class="help-toc">\n<div class="toc-panel"><h2 class="toc-title">Contents</h2>\n' +
    `<nav class="toc" aria-label="Help topics"><ul>\n${items.join('\n')}\n</ul></nav></div>\n</body>`
  return page({ title: 'Contents', css: 'assets/help.css', body, script: TOC_SCRIPT })
}

function chapterPage(ch, position, sanitize) {
  const rendered = renderHelpMarkdown(ch.markdown, { links: 'export' })
  const html = rewriteImageSources(rendered, (src) => {
    const name = helpAssetName(src)
    return name ? `../assets/${name}` : null
  })
  const body =
    `<body class="help-chapter">\n<h1 class="chapter-title">${esc(`${position}. ${ch.title}`)}</h1>\n` +
    `<article class="help-article">\n${sanitize ? sanitize(html) : html}\n</article>\n</body>`
  return page({ title: ch.title, css: '../assets/help.css', body })
}

// The text files of the site, in their fixed order.
export function buildHelpExportFiles(catalog, { title = '', banner = '', sanitize = null } = {}) {
  for (const ch of catalog) checkChapterId(ch.id)
  const docTitle = String(title).trim() || 'Documentation'
  return [
    { relativePath: 'assets/help.css', content: `${banner}\n${HELP_EXPORT_CSS}` },
    { relativePath: 'toc.html', content: tocPage(catalog) },
    { relativePath: 'index.html', content: startPage(catalog, docTitle) },
    ...catalog.map((ch, i) => ({ relativePath: `chapters/${ch.id}.html`, content: chapterPage(ch, i + 1, sanitize) })),
  ]
}

function base64OfBytes(bytes) {
  let bin = ''
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000))
  return btoa(bin)
}

// images: [{ name, url }] read one after the other into Base64 files.
export async function collectHelpImages(images, fetchFn = fetch) {
  const files = []
  for (const img of images) {
    const res = await fetchFn(img.url)
    if (!res.ok) throw new Error(`help asset ${img.name}: HTTP ${res.status}`)
    const bytes = new Uint8Array(await res.arrayBuffer())
    files.push({ relativePath: `assets/${img.name}`, content: base64OfBytes(bytes), base64: true })
  }
  return files
}

// One export: asks for a folder, builds and writes the files and says how
// it went. deps: { pickFolder, build, write, notify, busy, setBusy }; write
// answers the number of files written.
export async function runHelpExport(catalog, { pickFolder, build, write, notify, busy = () => false, setBusy }) {
  if (!catalog.length || busy()) return
  const folder = await pickFolder()
  if (!folder) {
    notify('info', 'Cancelled', 'No folder selected.', 2500)
    return
  }
  setBusy(true)
  try {
    const written = await write(folder, build(catalog))
    if (written === null) notify('info', 'Cancelled', 'No file was replaced.', 2500)
    else notify('success', 'Help HTML exported', `Wrote ${written} files to ${folder}`, 4000)
  } catch (e) {
    notify('error', 'Export failed', e?.message ?? String(e), 5000)
  } finally {
    setBusy(false)
  }
}
