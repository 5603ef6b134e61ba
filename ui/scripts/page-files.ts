import { readFileSync, readdirSync } from "node:fs";
import { createRequire } from "node:module";
import { basename, dirname, extname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";

const uiRoot = join(dirname(fileURLToPath(import.meta.url)), "..");
const require = createRequire(import.meta.url);

// The page's fixed-name files: the images drawn into ui/assets and the font
// with its licence from the font package. They keep their names (no hash),
// because the stylesheet and the native side refer to them by name.
export function fixedPageFiles(): { name: string; path: string }[]
{
    const fontPackage = dirname(require.resolve("@expo-google-fonts/barlow/package.json"));
    const images = readdirSync(join(uiRoot, "assets"))
        .filter((name) => name.endsWith(".png"))
        .map((name) => ({ name: `assets/${name}`, path: join(uiRoot, "assets", name) }));

    return [
        ...images,
        { name: "assets/barlow-medium.ttf", path: join(fontPackage, "500Medium", "Barlow_500Medium.ttf") },
        { name: "assets/barlow-OFL.txt", path: join(fontPackage, "LICENSE_FONT") },
    ];
}

const contentTypes: Record<string, string> = { ".png": "image/png", ".ttf": "font/ttf", ".txt": "text/plain; charset=utf-8" };

export function pageFiles(): Plugin
{
    return {
        name: "plinket-page-files",
        // The development server serves the same files at the same names;
        // it also answers the stylesheets' relative URLs, which point beside
        // the source file while developing.
        configureServer(server)
        {
            server.middlewares.use((request, response, next) =>
            {
                const path = (request.url ?? "").split("?")[0].replace(/^\/+/, "");
                const file = fixedPageFiles().find((candidate) =>
                    candidate.name === path || path.endsWith(`/${basename(candidate.name)}`));

                if (! file)
                    return next();

                response.setHeader("Content-Type", contentTypes[extname(file.name)] ?? "application/octet-stream");
                response.end(readFileSync(file.path));
            });
        },
        generateBundle()
        {
            for (const file of fixedPageFiles())
                this.emitFile({ type: "asset", fileName: file.name, source: readFileSync(file.path) });
        },
    };
}
