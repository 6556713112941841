// The text form of a designer's match: each capture group other than the
// whole match with its name and text, for the canvas's accessible label.
import { byteToChar } from './regexDesign.js'

export function captureSummary(result, text) {
  if (!result?.matched || !result.captures?.length) return result?.error ? `Error: ${result.error}` : 'No match'
  const at = byteToChar(String(text ?? ''))
  const whole = result.captures.find((c) => c.group === 0)
  const parts = [whole ? `match ${at(whole.start)}-${at(whole.end)}` : 'match']
  for (const c of result.captures) {
    if (c.group !== 0) parts.push(`$${c.group}${c.name ? ` (${c.name})` : ''} = ${c.text}`)
  }
  return parts.join('; ')
}
