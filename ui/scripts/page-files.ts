import { readFileSync, readdirSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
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

export function pageFiles(): Plugin
{
    return {
        name: "plinket-page-files",
        apply: "build",
        generateBundle()
        {
            for (const file of fixedPageFiles())
                this.emitFile({ type: "asset", fileName: file.name, source: readFileSync(file.path) });
        },
    };
}
