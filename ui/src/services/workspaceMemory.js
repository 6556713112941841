// The page's memory of its workspace rows across a reload: the snapshot of
// the row store in the tab's session storage, which a reload keeps and a
// new launch (another port, so another origin) does not see.
const KEY = 'sablemoor.workspace'

export function rememberWorkspace(snapshot) {
  try {
    globalThis.sessionStorage?.setItem(KEY, JSON.stringify(snapshot))
  } catch {
    // storage full or switched off: a reload then starts empty
  }
}

export function rememberedWorkspace() {
  try {
    const text = globalThis.sessionStorage?.getItem(KEY)
    return text ? JSON.parse(text) : null
  } catch {
    return null
  }
}
