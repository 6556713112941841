// The help window's stored size and the arrow-key moves over hits and
// the contents.
import { describe, test, expect } from 'vitest'
import { readStoredSize, clampSize, loadSize, storeSize, stepHit, contentsEntries, stepContents } from '../src/lib/helpWindow.js'

const win = { width: 1600, height: 900 }

describe('stored size', () => {
  test.each([
    ['50vw as text and 300 as a number', { width: '50vw', height: 300 }, { width: 800, height: 420 }],
    ['larger than the window: 98 % and 96 % of it', { width: 5000, height: 5000 }, { width: 1568, height: 864 }],
    ['pixels as text', { width: '900px', height: ' 600 ' }, { width: 900, height: 600 }],
    ['vh for the height', { width: 1000, height: '80vh' }, { width: 1000, height: 720 }],
    ['vh for a width is no unit of it: default', { width: '50vh', height: 500 }, { width: 1100, height: 500 }],
    ['a text of 50 or less: default', { width: '50', height: '40' }, { width: 1100, height: 720 }],
    ['unreadable texts and bad numbers: default', { width: 'wide', height: -5 }, { width: 1100, height: 720 }],
    ['fractions are rounded', { width: 700.6, height: '500.4px' }, { width: 701, height: 500 }],
    ['missing keys: default', {}, { width: 1100, height: 720 }],
  ])('%s', (_, stored, size) => expect(readStoredSize(JSON.stringify(stored), win)).toEqual(size))

  test.each([
    ['no entry', null],
    ['not JSON', '{width:'],
    ['JSON but no object', '42'],
  ])('%s gives the default', (_, text) => expect(readStoredSize(text, win)).toEqual({ width: 1100, height: 720 }))

  test('a small window still allows the least size', () => {
    expect(clampSize({ width: 2000, height: 2000 }, { width: 500, height: 300 })).toEqual({ width: 640, height: 420 })
    expect(readStoredSize(null, { width: 1000, height: 600 })).toEqual({ width: 980, height: 576 })
  })

  test('storing clamps; failing storage is ignored', () => {
    const kept = new Map()
    const storage = { getItem: (k) => kept.get(k) ?? null, setItem: (k, v) => kept.set(k, v) }
    storeSize(storage, 'k', { width: 9000, height: 100 }, win)
    expect(kept.get('k')).toBe('{"width":1568,"height":420}')
    expect(loadSize(storage, 'k', win)).toEqual({ width: 1568, height: 420 })
    const broken = { getItem: () => { throw new Error('denied') }, setItem: () => { throw new Error('full') } }
    expect(() => storeSize(broken, 'k', { width: 800, height: 600 }, win)).not.toThrow()
    expect(loadSize(broken, 'k', win)).toEqual({ width: 1100, height: 720 })
  })
})

describe('arrow keys', () => {
  test.each([
    [-1, 3, 1, 0],
    [-1, 3, -1, 2],
    [0, 3, 1, 1],
    [2, 3, 1, 2],
    [0, 3, -1, 0],
    [-1, 0, 1, -1],
  ])('hit %i of %i, step %i: %i', (active, count, step, next) => expect(stepHit(active, count, step)).toBe(next))

  const cat = [
    { id: 'a', sections: [{ id: 'a1' }, { id: 'a2' }] },
    { id: 'b', sections: [] },
    { id: 'c', sections: [{ id: 'c1' }] },
  ]
  const flat = contentsEntries(cat, new Set(['a']))

  test('the flat contents lists sections only of expanded chapters', () => {
    expect(flat.map((e) => e.sectionId ?? e.chapterId)).toEqual(['a', 'a1', 'a2', 'b', 'c'])
  })

  test.each([
    ['down from a chapter into its first section', 'a', null, 1, { chapterId: 'a', sectionId: 'a1' }],
    ['down from the last section to the next chapter', 'a', 'a2', 1, { chapterId: 'b', sectionId: null }],
    ['up from a chapter to the section above', 'b', null, -1, { chapterId: 'a', sectionId: 'a2' }],
    ['a section of a collapsed chapter starts from its chapter', 'c', 'c1', -1, { chapterId: 'b', sectionId: null }],
    ['stops at the end', 'c', null, 1, { chapterId: 'c', sectionId: null }],
    ['stops at the top', 'a', null, -1, { chapterId: 'a', sectionId: null }],
    ['no current chapter: the last going up', 'zz', null, -1, { chapterId: 'c', sectionId: null }],
  ])('%s', (_, ch, sec, step, next) => expect(stepContents(flat, ch, sec, step)).toEqual(next))
})
