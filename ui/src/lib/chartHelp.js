// What the chart settings' help dialog says per chart type: a description,
// the settings, tips, and a small example drawn from fixed values.

export const CHART_HELP = {
  line: {
    description: 'Plots numeric values over an ordered sequence such as time; each Y column becomes its own line.',
    settings: [
      ['X axis', 'Time or ordered sequence column (e.g. "Timestamp").'],
      ['Y axis', 'One or more numeric metric columns. Each becomes a separate line.'],
      ['Log scale', 'Useful when values span several orders of magnitude.'],
    ],
    tips: ['Click a legend entry to hide or show its line; double-click to show it alone.', 'Drag to zoom, double-click to reset; hover a point to read its values.'],
    example: { fields: [['X axis', 'Timestamp'], ['Y series', 'Latency (ns), Queue depth']],
      data: { type: 'lineSeries', x_label: 'Timestamp', series: [{ label: 'Latency (ns)', x: [1, 2, 3, 4, 5, 6], y: [120, 180, 150, 260, 210, 190] }, { label: 'Queue depth', x: [1, 2, 3, 4, 5, 6], y: [40, 60, 90, 70, 110, 80] }] } },
  },
  scatter: {
    description: 'Plots pairs of values as points, split into coloured groups by the colour column.',
    settings: [
      ['X axis', 'Numeric column for the horizontal position.'],
      ['Y axis', 'Numeric column for the vertical position.'],
      ['Colour / group', 'Optional categorical column; each unique value becomes a distinct colour set.'],
    ],
    tips: ['Click a legend entry to hide or show a group.', 'Drag to zoom into a cluster; hover a point to read its values.'],
    example: { fields: [['X axis', 'Payload size (B)'], ['Y axis', 'Latency (ns)'], ['Colour / group', 'Packet type']],
      data: { type: 'lineSeries', x_label: 'Payload size (B)', series: [{ label: 'READ', x: [64, 128, 256, 512], y: [110, 140, 200, 320] }, { label: 'WRITE', x: [64, 128, 256, 512], y: [150, 190, 260, 410] }] } },
  },
  bar: {
    description: 'Counts the rows per category, or sums a numeric column per category.',
    settings: [
      ['X axis', 'Category column (e.g. packet type, block name).'],
      ['Y axis', 'Optional. Empty = count rows. Set = sum that column per category.'],
      ['Colour / group', 'Optional; creates side-by-side sub-bars per colour value.'],
    ],
    tips: ['Click a legend entry to hide or show a colour group.', 'Hover a bar to read its value.'],
    example: { fields: [['X axis', 'Packet type'], ['Value', '— None: counts rows automatically —', true]],
      data: { type: 'categoricalBar', categories: ['READ', 'WRITE', 'ACK'], series: [{ label: 'Count', values: [42, 27, 65] }] } },
  },
  stackedBar: {
    description: 'Like a bar chart, with each bar split into coloured segments, one per value of the colour column.',
    settings: [
      ['X axis', 'Primary category column (e.g. link ID).'],
      ['Y axis', 'Optional. Empty = count rows; set = sum per segment.'],
      ['Colour / group', 'Required — each unique value becomes a stacked segment.'],
    ],
    tips: ['A stacked bar needs a colour column.', 'Click a legend entry to hide a segment; hover a segment to read its value.'],
    example: { fields: [['X axis', 'Packet type'], ['Value', '— None: counts rows automatically —', true], ['Colour / group', 'Link ID']],
      data: { type: 'categoricalBar', categories: ['READ', 'WRITE', 'ACK'], series: [{ label: 'link 0', values: [20, 12, 30] }, { label: 'link 1', values: [22, 15, 35] }] } },
  },
  histogram: {
    description: 'Groups numeric values into bins of equal width; a text column gives a frequency bar chart, most common value first.',
    settings: [
      ['Value column', 'The column to distribute (numeric or text).'],
      ['Bins', 'Number of buckets for numeric data. More bins = finer resolution.'],
      ['Sample limit', 'Cap rows processed (0 = all). Useful for very large datasets.'],
    ],
    tips: ['Numeric histograms mark the percentiles p50, p95 and p99 with dashed lines.', 'For text columns the legend toggles between the counts and "% of total".', 'Drag to zoom; hover a bar to read its count.'],
    example: { fields: [['Value', 'Latency (ns)'], ['Bins', '8']],
      data: { type: 'histogram', edges: [100, 125, 150, 175, 200, 225, 250, 275, 300], counts: [3, 9, 16, 21, 14, 8, 4, 1], p50: 180, p95: 255, p99: 280 } },
  },
}
