// What the help entry hands to the help browser: the sanitiser of help
// HTML, the rewriter of built-in image sources, and the export's builder
// and writer over the built-in images.
import DOMPurify from 'dompurify'
import { rewriteImageSources, helpAssetName } from './helpMarkdown.js'
import { buildHelpExportFiles, collectHelpImages } from './helpExport.js'

export const HELP_EXPORT_TITLE = 'Sablemoor Documentation'
export const HELP_EXPORT_BANNER = '/* Sablemoor help documentation — static export */'

export function sanitizeHelpHtml(html) {
  return DOMPurify.sanitize(String(html ?? ''), { USE_PROFILES: { html: true }, ADD_ATTR: ['target'] })
}

// images: [{ name, url }] of the built-in help images.
export function helpImageRewriter(images) {
  const urls = new Map(images.map((i) => [i.name, i.url]))
  return (html) => rewriteImageSources(html, (src) => urls.get(helpAssetName(src)) ?? null)
}

export function buildHelpExport(catalog) {
  return buildHelpExportFiles(catalog, { title: HELP_EXPORT_TITLE, banner: HELP_EXPORT_BANNER, sanitize: sanitizeHelpHtml })
}

// The writer: the images appended to the text files, all handed to the
// back end in one call; answers the number of files written. When files
// of the export are already in the folder the back end writes nothing and
// names them: the user is asked once (`askReplace(folder, names)`), and
// a declined question answers null with nothing written.
export function helpExportWriter(images, invoke, fetchFn = (url) => fetch(url), askReplace = async () => false) {
  return async (folder, files) => {
    const all = [...files, ...(await collectHelpImages(images, fetchFn))]
    const answer = await invoke('write_help_html_export', { outputPath: folder, files: all })
    if (answer?.existing?.length) {
      if (!(await askReplace(folder, answer.existing))) return null
      await invoke('write_help_html_export', { outputPath: folder, files: all, replace: true })
    }
    return all.length
  }
}
