// The math form and the designer's scoped captures in a real browser: an
// expression built from snippets (a capture reference adds its hex row to
// the bases table, the cursor lands after each snippet) transforms the
// table's cells; the capture groups of an extra pattern appear in the Table
// Designer under their scope letter, and a column assigned from there shows
// that pattern's captures.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { settled } from './harness.mjs'
import { dialogOpened, browserFixture, openSession } from './browser.mjs'

const fx = browserFixture({
  shots: 'math-form',
  log: { file: 'math.log', text: ['ERROR code=255 user=ann', 'INFO code=16 user=bob', 'WARN code=10 user=cyd'].join('\n') + '\n' },
})
const { skip, shots } = fx

async function waitRows(page, want) {
  const p = await settled(() => page.locator('[data-test="table-canvas"]').evaluate((el) => JSON.parse(el.dataset.painted ?? 'null')),
    (q) => q && JSON.stringify(q.rows) === JSON.stringify(want))
  assert.deepEqual(p?.rows, want)
}

async function newTableNode(page, pattern) {
  await page.goto(fx.app.url)
  await openSession(page, fx.logPath)
  await page.locator('[data-node-id="root"]').getByTitle('Add child filter').click()
  await page.locator('[data-test="pattern"]').fill(pattern)
  await page.locator('label[for="rv-table"]').click()
}

async function chooseSnippet(page, label, shot = null) {
  await page.locator('[data-test="math-snippet"]').click()
  if (shot) {
    await page.getByRole('option', { name: label, exact: true }).waitFor()
    await page.screenshot({ path: join(shots, shot) })
  }
  await page.getByRole('option', { name: label, exact: true }).click()
}

test('an expression built from snippets transforms the cells', { skip, timeout: 120000 }, async () => {
  const { context, page, problems } = await fx.openPage({ goto: false })
  await newTableNode(page, '(\\w+) code=(\\d+) user=(\\w+)')
  await page.locator('[data-test="table-headers"]').fill('Level; Code')
  await page.locator('[data-test="table-refs"]').fill('$1; $2')
  await page.locator('[data-test="mapping-group"][data-ref="2"]').waitFor()

  await page.locator('[data-test="mapping-group"][data-ref="2"] [data-test="mapping-add"]').click()
  await page.getByRole('menuitem', { name: 'Math', exact: true }).click()
  await page.getByRole('menuitem', { name: 'Math Expression', exact: true }).click()
  const editor = page.locator('[data-test="action-editor"]')
  await dialogOpened(editor)
  const expression = editor.locator('[data-test="action-expression"]')
  assert.equal(await expression.inputValue(), '$1')
  // Select the whole default so the first snippet replaces it.
  await expression.selectText()
  await chooseSnippet(page, '$2 — capture group 2', 'math-snippets-open.png')
  assert.equal(await expression.inputValue(), '$2')
  await chooseSnippet(page, 'Add')
  // The cursor sits after the inserted text, so typing goes on from there.
  await page.keyboard.type('1')
  assert.equal(await expression.inputValue(), '$2 + 1')
  // The drop-down shows its placeholder again.
  assert.equal((await editor.locator('[data-test="math-snippet"]').textContent()).trim(), 'Choose a snippet to insert…')
  // Only the single reference added a bases row, read as hex.
  const rows = editor.locator('[data-test="math-base-row"]')
  assert.equal(await rows.count(), 1)
  const cells = await rows.first().evaluate((el) => [...el.querySelectorAll('input, .p-select-label')].map((e) => (e.value ?? e.textContent).trim()))
  assert.deepEqual(cells.slice(-2), ['2', 'Hex'])
  await editor.getByText('Capture ref ($N or $name)').waitFor()
  // Without BigInt the decimal output keeps a fraction (7 / 2 gives 3.5), and its label says so.
  await editor.getByText('Decimal (e.g. 42 or 3.5)', { exact: true }).waitFor({ timeout: 5000 })
  await page.screenshot({ path: join(shots, 'math-form.png') })
  await editor.locator('[data-test="action-save"]').click()
  await editor.waitFor({ state: 'hidden' })

  await page.locator('[data-test="apply-run"]').click()
  await page.locator('[data-test="table-count"]').getByText('3 rows').waitFor({ timeout: 30000 })
  // The codes read as hex (0x255, 0x16, 0x10), plus one.
  await waitRows(page, [['ERROR', '598'], ['INFO', '23'], ['WARN', '17']])
  assert.deepEqual(problems, [])
  await context.close()
})

test('the designer offers the groups of every pattern under its scope letter', { skip, timeout: 120000 }, async () => {
  const { context, page, problems } = await fx.openPage({ goto: false })
  // A row holds the captures of the one pattern that matched it: the first
  // line is the primary pattern's, the others the extra pattern's.
  await newTableNode(page, '(?<level>ERROR) code')
  await page.getByTitle('Add another search expression (scoped b, c, …). Captures referenced as $b.1, $b.name, etc.').click()
  await page.getByPlaceholder('Pattern b (scope b)…').fill('user=(?<user>\\w+)')
  // The action tree shows the extra pattern's named group too.
  await page.locator('[data-test="mapping-pattern"]').filter({ hasText: 'Pattern b:' }).locator('.twisty').click()
  await page.locator('[data-test="mapping-group"][data-ref="b.1"]').getByText('$b.1 (user)').waitFor()

  await page.locator('[data-test="open-table-designer"]').click()
  const designer = page.locator('[data-test="table-designer"]')
  await dialogOpened(designer)
  const scoped = designer.locator('.group').filter({ has: page.getByText('Scoped Patterns (a/b/c…)', { exact: true }) })
  await scoped.waitFor()
  assert.deepEqual(await scoped.locator('[data-test="designer-item"]').allTextContents(), ['$a.level', '$b.user'])
  // Two cards: the primary level and the extra pattern's user.
  await designer.locator('[data-test="designer-card"]').first().click()
  await scoped.getByText('$a.level', { exact: true }).click()
  await designer.locator('[data-test="designer-add"]').click()
  await scoped.getByText('$b.user', { exact: true }).click()
  assert.match(await designer.locator('[data-test="designer-preview"]').textContent(), /Refs:\s*a\.level; b\.user/)
  await designer.locator('[data-test="designer-apply"]').click()
  assert.equal(await page.locator('[data-test="table-headers"]').inputValue(), 'level; user')

  await page.locator('[data-test="apply-run"]').click()
  await page.locator('[data-test="table-count"]').getByText('3 rows').waitFor({ timeout: 30000 })
  await waitRows(page, [['ERROR', ''], ['', 'bob'], ['', 'cyd']])
  assert.deepEqual(problems, [])
  await context.close()
})
