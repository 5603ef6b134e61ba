// Packs the built page (dist/) into one archive for the plug-in to compile in.
// Entries are sorted, named relative to the page root and stamped with one
// fixed time, so the same page always gives the same bytes.
import { mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { zipSync } from "fflate";

const uiRoot = join(dirname(fileURLToPath(import.meta.url)), "..");
const distDir = join(uiRoot, "dist");
const output = resolve(process.env.PLINKET_UI_ZIP || join(uiRoot, "dist-zip", "plinket-ui.zip"));
// Zip times are local calendar fields; build the date from local fields too so
// the archive does not depend on the time zone.
const fixedTime = new Date(2024, 0, 1, 0, 0, 0);

function listFiles(dir)
{
    return readdirSync(dir).flatMap((name) =>
    {
        const path = join(dir, name);
        return statSync(path).isDirectory() ? listFiles(path) : [path];
    });
}

const names = listFiles(distDir)
    .map((path) => relative(distDir, path).split(sep).join("/"))
    .sort();

if (! names.includes("index.html"))
{
    console.error(`zip-page: no index.html in ${distDir}; run vite build first`);
    process.exit(1);
}

const entries = {};
for (const name of names)
    entries[name] = [readFileSync(join(distDir, name)), { mtime: fixedTime, level: 9 }];

mkdirSync(dirname(output), { recursive: true });
writeFileSync(output, zipSync(entries, { mtime: fixedTime }));
console.log(`zip-page: ${names.length} files -> ${output}`);
