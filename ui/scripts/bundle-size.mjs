// Prints the size of the page's script and stylesheet, raw and gzipped, as
// the plug-in ships them. Builds the page first when it has not been built.
import { execSync } from "node:child_process";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

const uiRoot = join(dirname(fileURLToPath(import.meta.url)), "..");
const assetsDir = join(uiRoot, "dist", "assets");

if (! existsSync(assetsDir))
    execSync("npm run --silent build", { cwd: uiRoot, stdio: ["ignore", "ignore", "inherit"] });

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

for (const name of readdirSync(assetsDir).filter((n) => /\.(js|css)$/.test(n)).sort())
{
    const bytes = readFileSync(join(assetsDir, name));
    const kind = name.endsWith(".js") ? "script" : "stylesheet";
    const goal = kind === "script" ? " (goal: at most 80 KB gzip)" : "";
    console.log(`page ${kind} ${name}: ${kb(bytes.length)} raw, ${kb(gzipSync(bytes, { level: 9 }).length)} gzip${goal}`);
}
