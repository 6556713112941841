// Loads the chart library once, on first use, as a script of its own; every
// later caller gets the same promise.
let loading = null

export function loadPlotly() {
  if (!loading) {
    loading = import('plotly.js-cartesian-dist-min').then((m) => m.default ?? m).catch((e) => {
      loading = null
      throw e
    })
  }
  return loading
}
