import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { unzipSync } from "fflate";
import { afterAll, describe, expect, test } from "vitest";

// The built page as the plug-in receives it: the archive and its files.

const uiRoot = join(dirname(fileURLToPath(import.meta.url)), "..");
const scratch = mkdtempSync(join(tmpdir(), "plinket-archive-"));

afterAll(() => rmSync(scratch, { recursive: true, force: true }));

function zipTo(name: string): Buffer
{
    const path = join(scratch, name);
    execFileSync("node", [join(uiRoot, "scripts", "zip-page.mjs")], { env: { ...process.env, PLINKET_UI_ZIP: path, TZ: name }, stdio: "ignore" });
    return readFileSync(path);
}

// Width, height, and whether the image carries transparency, from its header.
function pngHeader(bytes: Uint8Array)
{
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const colourType = bytes[25];
    return { width: view.getUint32(16), height: view.getUint32(20), alpha: colourType === 4 || colourType === 6 };
}

describe("page archive", () =>
{
    const first = zipTo("UTC");
    const files = unzipSync(first);
    const names = Object.keys(files);

    test("is byte-identical from one build to the next, whatever the time zone", () =>
    {
        expect(zipTo("America/Los_Angeles").equals(first)).toBe(true);
    });

    test("holds the document, one script, one stylesheet and the fixed-name files, relative and sorted", () =>
    {
        expect(names).toEqual([...names].sort());
        expect(names.every((name) => ! name.startsWith("/") && ! name.includes("\\"))).toBe(true);
        expect(names.filter((name) => /^assets\/[\w-]+\.js$/.test(name))).toHaveLength(1);
        expect(names.filter((name) => /^assets\/[\w-]+\.css$/.test(name))).toHaveLength(1);
        expect(names).toEqual(expect.arrayContaining([
            "index.html",
            "assets/barlow-medium.ttf",
            "assets/barlow-OFL.txt",
            "assets/obsidian-surface.png",
            "assets/obsidian-knob.png",
            "assets/zerovidizez.png",
            "assets/concave-knob.png",
            "assets/obsidian-surface-1020.png",
            "assets/obsidian-knob-256.png",
            "assets/zerovidizez-264.png",
        ]));
        expect(names).toHaveLength(12);

        const html = new TextDecoder().decode(files["index.html"]);
        for (const name of names.filter((n) => /\.(js|css)$/.test(n)))
            expect(html).toContain(`"./${name}"`);
    });

    test.each([
        ["assets/obsidian-surface.png", 1536, 1024, false],
        ["assets/obsidian-knob.png", 1254, 1254, true],
        ["assets/zerovidizez.png", 2172, 724, true],
        ["assets/concave-knob.png", 640, 640, true],
        ["assets/obsidian-surface-1020.png", 1020, 680, false],
        ["assets/obsidian-knob-256.png", 256, 256, true],
        ["assets/zerovidizez-264.png", 264, 88, true],
    ])("%s is %d × %d, transparency %s", (name, width, height, alpha) =>
    {
        expect(pngHeader(files[name])).toEqual({ width, height, alpha });
    });

    test("the font is a TrueType file shipped with its Open Font License", () =>
    {
        const font = files["assets/barlow-medium.ttf"];
        expect([...font.subarray(0, 4)]).toEqual([0, 1, 0, 0]);
        expect(new TextDecoder().decode(files["assets/barlow-OFL.txt"])).toContain("SIL OPEN FONT LICENSE");
    });
});
