import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// During `npm run dev`, /api is forwarded to a running kesto
// (KESTO_DEV_BRIDGE=http://127.0.0.1:<port>, KESTO_DEV_TOKEN=<token>).
// The bridge refuses foreign origins, so the dev server's Origin is dropped.
const bridge = process.env.KESTO_DEV_BRIDGE;
const token = process.env.KESTO_DEV_TOKEN ?? "";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  publicDir: "../assets/icons",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // Fonts and images stay separate files: the host embeds each one.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 800,
  },
  server: bridge
    ? {
        proxy: {
          "/api": {
            target: bridge,
            changeOrigin: true,
            headers: { Authorization: `Bearer ${token}` },
            configure: (proxy) => {
              proxy.on("proxyReq", (req) => req.removeHeader("origin"));
            },
          },
        },
      }
    : {},
  test: {
    include: ["src/**/*.test.ts"],
    environment: "node",
  },
});
