import { defineConfig } from "vite";
import { pageFiles } from "./scripts/page-files.ts";

// One hashed script and one hashed stylesheet under assets/, referenced by
// relative URLs: the native side serves the page from an archive under a
// custom scheme, so nothing may point at the server root.
export default defineConfig({
    base: "./",
    publicDir: false,
    plugins: [pageFiles()],
    build: {
        outDir: "dist",
        emptyOutDir: true,
        cssCodeSplit: false,
        assetsInlineLimit: 0,
        modulePreload: { polyfill: false },
        rolldownOptions: {
            output: { codeSplitting: false },
        },
    },
});
