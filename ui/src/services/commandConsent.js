// Consent to run a command row's shell command, for this page load only:
// commands trusted for the whole load and commands allowed for one run,
// both keyed by the trimmed command text. Nothing of it is stored.
export function createCommandConsent() {
  const trusted = new Set()
  const once = new Set()
  const key = (command) => String(command ?? '').trim()
  return {
    // `decision`: "trust", "allowOnce" or "cancel" (which records nothing).
    record(command, decision) {
      const k = key(command)
      if (decision === 'trust') {
        trusted.add(k)
        once.delete(k)
      } else if (decision === 'allowOnce' && !trusted.has(k)) once.add(k)
    },
    has: (command) => trusted.has(key(command)) || once.has(key(command)),
    // Answers whether the command may run now; a consent given once is used up.
    consume(command) {
      const k = key(command)
      if (trusted.has(k)) return true
      return once.delete(k)
    },
  }
}

// A new run id of a command run: "cmd_", the time in milliseconds, "_" and
// 8 random base-36 characters.
export function commandRunId(now = Date.now(), random = Math.random) {
  const r = Array.from({ length: 8 }, () => Math.floor(random() * 36).toString(36)).join('')
  return `cmd_${now}_${r}`
}
