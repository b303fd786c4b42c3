import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';

// The built files are embedded in the program; the build folder is chosen by whoever runs the
// build (`vite build --outDir …`). JSX is compiled by esbuild with the automatic runtime.
export default defineConfig({
  plugins: [tailwindcss()],
  esbuild: { jsx: 'automatic' },
  build: {
    target: 'es2022',
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 1024,
    rollupOptions: {
      onwarn(aviso, avisar) {
        // Packages made for server rendering mark modules "use client": meaningless here.
        if (aviso.code === 'MODULE_LEVEL_DIRECTIVE') return;
        avisar(aviso);
      },
    },
  },
  server: { port: 5173, strictPort: true },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    setupFiles: ['src/teste/limpeza.ts'],
    // Tests wait for what the screen shows, not for a deadline: a busy machine (a parallel
    // build) must not turn a slow render into a failure.
    testTimeout: 60_000,
  },
});
