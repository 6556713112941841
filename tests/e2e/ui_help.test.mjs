// The help browser and the About dialog in a real browser with test mode on:
// the help opens from its control, a search finds a word of the shipped
// chapters and marks it in the shown chapter, Escape clears the query
// before it closes, the arrow keys move over the contents, a chapter link
// navigates; the help export writes a site whose pages load from file://
// with no failed request. Expectations come from the shipped chapters, read
// here with the interface's own catalogue code.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readdirSync, readFileSync, existsSync, mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { pathToFileURL } from 'node:url'
import { repoRoot, settled } from './harness.mjs'
import { watchPageProblems, dialogOpened, browserFixture } from './browser.mjs'
import { buildHelpCatalog } from '../../ui/src/lib/helpCatalog.js'
import { textBlocks, searchHelp } from '../../ui/src/lib/helpSearch.js'

const fx = browserFixture({ shots: 'help', testToken: 'ui-help-token' })
const { skip, shots } = fx
const helpDir = join(repoRoot, 'ui', 'docs', 'help')
const catalog = buildHelpCatalog(readdirSync(helpDir).filter((f) => f.endsWith('.md')).map((f) => ({ filename: f, source: readFileSync(join(helpDir, f), 'utf8') })))
const images = existsSync(join(helpDir, 'assets')) ? readdirSync(join(helpDir, 'assets')).filter((f) => f.endsWith('.png')) : []

// Without a window the host refuses its file dialog, and the page asks in
// its own path field instead.
const noHostDialog = (url, status) => status === 400 && url.endsWith('/shell/dialog_open')

async function openPage() {
  const page = await fx.browser.newPage({ viewport: { width: 1400, height: 900 } })
  const problems = watchPageProblems(page, noHostDialog)
  await page.goto(fx.app.url)
  await page.waitForFunction(() => !!window.__tarnvaleTest__)
  return { page, problems }
}
const control = (page, id, value) => page.evaluate(([i, v]) => window.__tarnvaleTest__.controls.invoke(i, v), [id, value])
const controlIds = (page) => page.evaluate(() => window.__tarnvaleTest__.controls.list().map((c) => c.id))
const heading = (page) => page.locator('.help-chapter-heading').textContent()
const position = (id) => catalog.findIndex((c) => c.id === id) + 1

// A word of letters that occurs in prose of a chapter other than the first
// and in no title, so that its hits are text hits and opening the first
// changes the chapter.
function searchWord() {
  const titles = catalog.flatMap((c) => [c.title, ...c.sections.map((s) => s.title)]).join(' ').toLowerCase()
  for (const ch of [...catalog.slice(1), catalog[0]].filter((c) => c.id !== 'images-index')) {
    for (const b of textBlocks(ch.markdown)) {
      const w = b.text.split(/\s+/).find((x) => /^[A-Za-z]{7,}$/.test(x) && !titles.includes(x.toLowerCase()))
      if (w) return w
    }
  }
  return null
}

test('the help opens, searches, marks, moves with the keys and follows chapter links', { skip, timeout: 120000 }, async () => {
  assert.ok(catalog.length >= 2, 'the interface ships help chapters')
  const { page, problems } = await openPage()
  try {
    const dialog = page.locator('.help-documentation-dialog')
    const listed = async (ids) => (await page.evaluate(() => window.__tarnvaleTest__.controls.list())).filter((c) => ids.includes(c.id))
    const ours = ['app.help', 'help.close', 'app.about', 'about.close', 'app.ollamaChat']
    assert.deepEqual(await listed(ours), [
      { id: 'app.about', label: 'Open About dialog', kind: 'button', disabled: false },
      { id: 'app.help', label: 'Open Help dialog', kind: 'button', disabled: false },
      { id: 'app.ollamaChat', label: 'Open Ollama chat', kind: 'button', disabled: false },
    ])
    await control(page, 'app.help')
    await dialog.waitFor()
    assert.deepEqual((await listed(ours)).map((c) => [c.id, c.label]), [
      ['app.about', 'Open About dialog'], ['app.help', 'Open Help dialog'], ['app.ollamaChat', 'Open Ollama chat'], ['help.close', 'Close Help dialog'],
    ])
    assert.equal(await heading(page), `1. ${catalog[0].title}`)
    const contents = await page.locator('.help-toc-chapter').allTextContents()
    assert.deepEqual(contents, catalog.map((c, i) => `${i + 1}. ${c.title}`))
    await page.screenshot({ path: join(shots, 'help-contents.png') })

    // Search: the count of hits as the catalogue gives them, Enter opens the
    // first, and the shown chapter marks the word.
    const word = searchWord()
    assert.ok(word, 'a searchable word in the chapters')
    const expected = searchHelp(catalog, word)
    await page.locator('[data-test="help-search"]').fill(word)
    await page.locator('[data-test="help-hit-count"]').getByText(expected.length === 1 ? '1 match' : `${expected.length} matches`, { exact: true }).waitFor()
    assert.equal(await page.locator('.help-hit').count(), expected.length)
    await page.locator('[data-test="help-search"]').press('Enter')
    await page.waitForFunction((t) => document.querySelector('.help-chapter-heading')?.textContent === t, `${position(expected[0].chapterId)}. ${expected[0].chapterTitle}`)
    const marks = page.locator('.help-chapter-body mark.help-search-mark')
    await marks.first().waitFor()
    for (const t of await marks.allTextContents()) assert.equal(t.toLowerCase(), word.toLowerCase())
    assert.equal(await page.locator('.help-hit.active').count(), 1)
    await page.screenshot({ path: join(shots, 'help-search.png') })

    // Escape with a query clears it and keeps the dialog; the marks go.
    await page.locator('[data-test="help-search"]').press('Escape')
    assert.equal(await page.locator('[data-test="help-search"]').inputValue(), '')
    assert.ok(await dialog.isVisible())
    await page.waitForFunction(() => !document.querySelector('.help-chapter-body mark'))

    // Arrow keys over the contents from the chapter shown.
    await control(page, 'help.close')
    await dialog.waitFor({ state: 'hidden' })
    await control(page, 'app.help')
    await dialogOpened(dialog)
    const first = catalog[0]
    const down = first.sections.length ? first.sections[0].title : `2. ${catalog[1].title}`
    await page.locator('[data-test="help-search"]').press('ArrowDown')
    await page.locator('.help-nav-entry.active').getByText(down, { exact: true }).waitFor()
    assert.equal(await heading(page), first.sections.length ? `1. ${first.title}` : `2. ${catalog[1].title}`)
    await page.locator('.help-nav-entry.active').press('ArrowDown')
    // The entry takes the focus once the chapter it names is shown.
    const entryFocused = () => page.evaluate(() => document.activeElement?.classList.contains('help-nav-entry') ?? false)
    assert.equal(await settled(entryFocused, Boolean), true, 'the new entry has the focus')
    await page.locator('.help-nav-entry.active').press('ArrowUp')
    await page.locator('.help-nav-entry.active').getByText(down, { exact: true }).waitFor()

    // Ctrl+F from anywhere in the dialog takes the focus to the search field.
    await page.locator('.help-chapter-heading').click()
    await page.keyboard.press('Control+f')
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-test')), 'help-search')

    // A chapter link opens its chapter.
    const withLink = catalog.find((c) => c.id !== 'images-index' && /\]\(chapter:[^)#]+/.test(c.markdown))
    assert.ok(withLink, 'the shipped chapters link to each other')
    const target = /\]\(chapter:([^)#]+)/.exec(withLink.markdown)[1]
    const to = catalog.find((c) => c.id === target) ?? catalog[0]
    await page.locator('.help-toc-chapter', { hasText: `${position(withLink.id)}. ${withLink.title}` }).click()
    await page.locator(`.help-chapter-body a.help-chapter-link[data-chapter-id="${target}"]`).first().click()
    await page.waitForFunction((t) => document.querySelector('.help-chapter-heading')?.textContent === t, `${position(to.id)}. ${to.title}`)

    // The Images Index opens a chapter at a figure.
    const figure = /\]\(chapter:([^)#]+)#([^)]+)\)/.exec(catalog.at(-1).markdown)
    if (figure) {
      await page.locator('.help-toc-chapter', { hasText: `${catalog.length}. Images Index` }).click()
      await page.locator(`.help-chapter-body a.help-chapter-link[data-chapter-id="${figure[1]}"][data-section-id="${figure[2]}"]`).first().click()
      await page.waitForFunction((t) => document.querySelector('.help-chapter-heading')?.textContent === t, `${position(figure[1])}. ${catalog.find((c) => c.id === figure[1]).title}`)
      const top = await page.evaluate((id) => {
        const el = document.getElementById(id)
        const box = document.querySelector('[data-test="help-content"]').getBoundingClientRect()
        return el ? Math.round(el.getBoundingClientRect().top - box.top) : null
      }, figure[2])
      assert.ok(top !== null && Math.abs(top) <= 2, `figure ${figure[2]} at the top of the content (${top})`)
      // Its screenshot comes from the interface's own copy of the image.
      await page.waitForFunction((id) => document.getElementById(id)?.querySelector('img')?.complete, figure[2])
      const src = await page.evaluate((id) => {
        const img = document.getElementById(id).querySelector('img')
        return img.naturalWidth > 0 ? img.getAttribute('src') : null
      }, figure[2])
      assert.ok(src && !src.startsWith('assets/'), `figure ${figure[2]} shows its image (${src})`)
    }

    // Escape on an empty query closes the dialog.
    await page.locator('[data-test="help-search"]').focus()
    await page.keyboard.press('Escape')
    await dialog.waitFor({ state: 'hidden' })
    assert.ok(!(await controlIds(page)).includes('help.close'))
    assert.deepEqual(problems, [])
    assert.deepEqual(await page.evaluate(() => window.__tarnvaleErrors), [])
  } finally {
    await page.close()
  }
})

test('the help window is resized by its handle, kept in local storage and not while maximized', { skip, timeout: 60000 }, async () => {
  const { page, problems } = await openPage()
  try {
    const dialog = page.locator('.help-documentation-dialog')
    const stored = () => page.evaluate(() => window.localStorage.getItem('tv.helpDocs.size'))
    // The size once the opening transition has ended.
    const settledBox = async () => {
      await dialog.waitFor()
      await page.waitForFunction(() => {
        const el = document.querySelector('.help-documentation-dialog')
        return el && !/-enter-/.test(el.className) && el.getAnimations({ subtree: false }).length === 0
      })
      return dialog.boundingBox()
    }
    await page.locator('[data-test="open-help"]').click()
    const box = await settledBox()
    assert.deepEqual([Math.round(box.width), Math.round(box.height)], [1100, 720], 'the default size')
    const handle = await page.locator('[data-test="help-resize"]').boundingBox()
    await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2)
    await page.mouse.down()
    await page.mouse.move(handle.x + handle.width / 2 - 200, handle.y + handle.height / 2 - 100, { steps: 4 })
    assert.equal(await dialog.evaluate((el) => el.classList.contains('resizing')), true)
    await page.mouse.up()
    assert.equal(await dialog.evaluate((el) => el.classList.contains('resizing')), false)
    assert.deepEqual(JSON.parse(await stored()), { width: 900, height: 620 })

    // Maximized: the stored size stays; reopened, the dialog is restored at that size.
    await dialog.locator('.p-dialog-maximize-button').click()
    assert.equal(await page.locator('[data-test="help-resize"]').count(), 0, 'no handle while maximized')
    await control(page, 'help.close')
    await dialog.waitFor({ state: 'hidden' })
    assert.deepEqual(JSON.parse(await stored()), { width: 900, height: 620 })
    await control(page, 'app.help')
    const again = await settledBox()
    assert.deepEqual([Math.round(again.width), Math.round(again.height)], [900, 620])
    assert.equal(await page.locator('[data-test="help-resize"]').count(), 1)
    assert.deepEqual(problems, [])
  } finally {
    await page.close()
  }
})

test('About and Preferences open from their controls; Preferences keeps the last tab', { skip, timeout: 60000 }, async () => {
  const { page, problems } = await openPage()
  try {
    await control(page, 'app.about')
    const about = page.locator('[data-test="about"]')
    await about.waitFor()
    await page.locator('[data-test="about-version"]').getByText(/^Version \S+$/).waitFor()
    await page.screenshot({ path: join(shots, 'about.png') })
    await control(page, 'about.close')
    await about.waitFor({ state: 'hidden' })

    const prefs = page.locator('[data-test="preferences"]')
    const selected = (tab) => page.locator(`[data-test="prefs-tab-${tab}"]`).getAttribute('aria-selected')
    await control(page, 'app.preferences', 'mcp')
    await prefs.waitFor()
    assert.equal(await selected('mcp'), 'true')
    await control(page, 'preferences.close')
    await prefs.waitFor({ state: 'hidden' })
    await control(page, 'app.preferences', '')
    await prefs.waitFor()
    assert.equal(await selected('mcp'), 'true', 'no value: the last tab')
    await control(page, 'preferences.close')
    await control(page, 'app.preferences', 'pdf')
    await prefs.waitFor()
    assert.equal(await selected('pdf'), 'true')
    assert.deepEqual(problems, [])
  } finally {
    await page.close()
  }
})

test('the help export asks once before it replaces files of the user, and a declined question leaves them', { skip, timeout: 120000 }, async () => {
  const out = join(fx.app.home, 'my-site')
  mkdirSync(out)
  const mine = Buffer.from('<html>my own start page</html>\n')
  writeFileSync(join(out, 'index.html'), mine)
  writeFileSync(join(out, 'toc.html'), 'my toc')
  const { page, problems } = await openPage()
  try {
    await control(page, 'app.help')
    await page.locator('.help-documentation-dialog').waitFor()
    const exportTo = async () => {
      await page.locator('[data-test="help-export"]').click()
      await page.locator('[data-test="path-prompt"]').fill(out)
      await page.locator('[data-test="path-prompt-ok"]').click()
      await page.locator('[data-test="replace-prompt-text"]').waitFor()
    }
    await exportTo()
    assert.equal(await page.locator('[data-test="replace-prompt-text"]').textContent(),
      `"toc.html", "index.html" already exist in ${out}. Replace them?`)
    await page.locator('[data-test="replace-prompt-cancel"]').click()
    await page.getByText('No file was replaced.', { exact: true }).waitFor()
    assert.deepEqual(readFileSync(join(out, 'index.html')), mine)
    assert.deepEqual(readdirSync(out).sort(), ['index.html', 'toc.html'])

    await exportTo()
    await page.locator('[data-test="replace-prompt-ok"]').click()
    await page.getByText('Help HTML exported', { exact: true }).waitFor()
    assert.match(readFileSync(join(out, 'index.html'), 'utf8'), /^<!DOCTYPE html>/)
    assert.deepEqual(readdirSync(join(out, 'chapters')).sort(), catalog.map((c) => `${c.id}.html`).sort())
    assert.deepEqual(problems, [])
  } finally {
    await page.close()
  }
})

test('the help export writes a site that loads from file:// with no failed request', { skip, timeout: 120000 }, async () => {
  const out = join(fx.app.home, 'help-site')
  const { page, problems } = await openPage()
  try {
    await control(page, 'app.help')
    await page.locator('.help-documentation-dialog').waitFor()
    await page.locator('[data-test="help-export"]').click()
    await page.locator('[data-test="path-prompt"]').fill(out)
    await page.locator('[data-test="path-prompt-ok"]').click()
    const count = 3 + catalog.length + images.length
    await page.getByText(`Wrote ${count} files to ${out}`, { exact: true }).waitFor()
    await page.getByText('Help HTML exported', { exact: true }).waitFor()
    assert.deepEqual(readdirSync(join(out, 'chapters')).sort(), catalog.map((c) => `${c.id}.html`).sort())
    for (const img of images) assert.deepEqual(readFileSync(join(out, 'assets', img)), readFileSync(join(helpDir, 'assets', img)))
    assert.deepEqual(problems, [])
  } finally {
    await page.close()
  }

  const site = await fx.browser.newPage({ viewport: { width: 1200, height: 800 } })
  try {
    const failed = watchPageProblems(site)
    await site.goto(pathToFileURL(join(out, 'index.html')).href, { waitUntil: 'load' })
    const toc = site.frame({ name: 'help_toc' })
    const doc = site.frame({ name: 'help_doc' })
    assert.equal(await site.title(), 'Sablemoor Documentation')
    assert.equal(await toc.locator('.toc-chapter a').count(), catalog.length)
    assert.equal(await doc.locator('h1.chapter-title').textContent(), `1. ${catalog[0].title}`)
    // Every chapter page in the document frame, its images included.
    for (const [i, ch] of catalog.entries()) {
      await toc.locator('.toc-chapter a').nth(i).click()
      await doc.getByRole('heading', { level: 1, name: `${i + 1}. ${ch.title}`, exact: true }).waitFor()
      await doc.waitForFunction(() => [...document.images].every((im) => im.complete))
      const broken = await doc.evaluate(() => [...document.images].filter((im) => im.naturalWidth === 0).map((im) => im.src))
      assert.deepEqual(broken, [], `images of ${ch.id}`)
    }
    await site.screenshot({ path: join(shots, 'help-export.png') })

    // The contents column is dragged wider, and the width is applied again
    // when the start page is opened anew.
    const nav = site.locator('#navCol')
    const handle = await site.locator('#resizeHandle').boundingBox()
    const before = (await nav.boundingBox()).width
    await site.mouse.move(handle.x + 2, handle.y + 200)
    await site.mouse.down()
    assert.equal(await site.locator('.drag-overlay').count(), 1)
    await site.mouse.move(handle.x + 152, handle.y + 200, { steps: 5 })
    await site.mouse.up()
    assert.equal(await site.locator('.drag-overlay').count(), 0)
    const wider = Math.round((await nav.boundingBox()).width)
    assert.equal(wider, Math.round(before + 150))
    assert.equal(await site.evaluate(() => localStorage.getItem('helpDocNavLeftWidth')), String(wider))
    await site.reload({ waitUntil: 'load' })
    assert.equal(Math.round((await site.locator('#navCol').boundingBox()).width), wider)
    assert.deepEqual(failed, [])
  } finally {
    await site.close()
  }
})
