// The Terms of Use tab reads the project's own licence file.
import { test, expect } from 'vitest'
import { readFileSync } from 'node:fs'
import { licenceTerms } from '../src/lib/aboutText.js'

test('the licence file gives its title, copyright line and three paragraphs', () => {
  const terms = licenceTerms(readFileSync(new URL('../../LICENSE', import.meta.url), 'utf8'))
  expect(terms.title).toBe('MIT License')
  expect(terms.copyright).toBe('Copyright (c) 2026 The Sablemoor project')
  expect(terms.sections.map((s) => s.slice(0, 40))).toEqual([
    'Permission is hereby granted, free of ch',
    'The above copyright notice and this perm',
    'THE SOFTWARE IS PROVIDED "AS IS", WITHOU',
  ])
  // lines of a paragraph are joined with one space
  expect(terms.sections[0]).toContain('a copy of this software')
  expect(terms.sections.every((s) => !s.includes('\n'))).toBe(true)
})

test('CR LF line ends and surplus blank lines split the same way', () => {
  expect(licenceTerms('T\r\n\r\n\r\nC\r\n\r\none\r\ntwo\r\n\r\nthree\r\n')).toEqual({ title: 'T', copyright: 'C', sections: ['one two', 'three'] })
})
