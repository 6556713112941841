// Builds the interface into dist/, which the back end embeds. Library code
// goes into chunks of its own so that the page preloads them in parallel.
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { fileURLToPath } from 'node:url'
import { shippedLibrariesPlugin } from './scripts/shippedLibraries.mjs'

export default defineConfig({
  plugins: [vue(), shippedLibrariesPlugin(fileURLToPath(new URL('.', import.meta.url)))],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
    // Help screenshots stay files: the help export reads them back by address.
    assetsInlineLimit: (file) => (file.includes('/docs/help/assets/') ? false : undefined),
    rollupOptions: {
      output: {
        manualChunks(id) {
          if (id.includes('node_modules/@primevue/themes') || id.includes('node_modules/@primeuix')) return 'themes'
          if (id.includes('node_modules/primevue')) return 'primevue'
          if (id.includes('node_modules/@vue') || id.includes('node_modules/vue/')) return 'vue'
        },
      },
    },
  },
  test: {
    environment: 'node',
    include: ['tests/**/*.test.js'],
  },
})
