import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { clearSentCommands, sentCommands, startHarness, type PageHarness } from "./harness";

let harness: PageHarness;

beforeAll(async () => { harness = await startHarness(); });
afterAll(async () => { await harness?.close(); });

const guide = (page: Page) => page.getByRole("dialog", { name: "Place your lead-in" });
const hint = (page: Page) => page.getByRole("button", { name: /WAV end/ });
const handle = (page: Page) => page.getByRole("button", { name: "Resize plugin" });
const visibilityCommands = async (page: Page) => (await sentCommands(page)).filter((c) => c.type === "dragVisibility");

describe("start-up", () =>
{
    test("with a bridge the page says ready, then shows the drag surfaces", async () =>
    {
        const { page, context } = await harness.open({ width: 680, height: 350, bridge: true });
        const sent = await sentCommands(page);
        expect(sent[0]).toEqual({ type: "ready" });
        expect(sent.filter((c) => c.type === "dragVisibility")).toEqual([{ type: "dragVisibility", visible: true }]);
        await context.close();
    });

    test("without a bridge the page sends nothing and the resize handle is disabled", async () =>
    {
        const { page, context } = await harness.open({ width: 680, height: 350, bridge: false });
        // A recorder that is not the bridge: anything the page tried to send
        // through a late-installed bridge would land here.
        await page.evaluate(() =>
        {
            const sent: unknown[] = [];
            Object.assign(window, { __late: sent, __JUCE__: { backend: { emitEvent: (_: string, p: unknown) => sent.push(p), addEventListener: () => 0, removeEventListener() {} } } });
        });
        await expect(handle(page).isDisabled()).resolves.toBe(true);

        // Controls still move: the page keeps its own copy of the values.
        const repeats = page.getByRole("slider", { name: "Repeats" });
        await repeats.focus();
        await page.keyboard.press("ArrowUp");
        expect(await repeats.getAttribute("aria-valuenow")).toBe("3");

        await hint(page).click();
        await expect(guide(page).isVisible()).resolves.toBe(true);
        await page.keyboard.press("Escape");
        await page.evaluate(() => window.dispatchEvent(new Event("blur")));
        expect(await page.evaluate(() => (window as unknown as { __late: unknown[] }).__late)).toEqual([]);
        await context.close();
    });
});

test.each([
    [1, "obsidian-surface-1020.png"],
    [2, "obsidian-surface.png"],
])("at device pixel ratio %d the page fetches the large images only as the copies it needs", async (ratio, surface) =>
{
    const { page, context } = await harness.open({ width: 1020, height: 525, bridge: true, deviceScaleFactor: ratio });
    await page.waitForFunction(() =>
        [...document.images].every((image) => image.complete)
        && performance.getEntriesByType("resource").some((entry) => entry.name.includes("obsidian-surface")));

    // What the page draws comes from its image elements and its stylesheet;
    // the document's icon, which a browser's tab fetches, is left out.
    const images = await page.evaluate(() => (performance.getEntriesByType("resource") as PerformanceResourceTiming[])
        .filter((entry) => entry.initiatorType === "img" || entry.initiatorType === "css")
        .map((entry) => entry.name.split("/").pop()!)
        .filter((name) => name.endsWith(".png"))
        .sort());
    expect(images).toEqual(["obsidian-knob-256.png", surface, "zerovidizez-264.png"].sort());
    await context.close();
});

test("losing window focus in the middle of a knob drag sends endAll", async () =>
{
    const { page, context } = await harness.open({ width: 680, height: 350, bridge: true });
    const box = (await page.getByRole("slider", { name: "Repeats" }).boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 20);
    await page.evaluate(() => window.dispatchEvent(new Event("blur")));
    const sent = await sentCommands(page);
    expect(sent).toContainEqual({ type: "begin", id: "straight.repeats" });
    expect(sent.at(-1)).toEqual({ type: "endAll" });
    await context.close();
});

describe("alignment guide", () =>
{
    test("opening hides the drag surfaces, the box takes the focus, Tab stays, Escape closes", async () =>
    {
        const { page, context } = await harness.open({ width: 680, height: 350, bridge: true });
        await clearSentCommands(page);

        await hint(page).click();
        await expect(guide(page).isVisible()).resolves.toBe(true);
        expect(await hint(page).getAttribute("aria-expanded")).toBe("true");
        expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Got it");
        expect(await visibilityCommands(page)).toEqual([{ type: "dragVisibility", visible: false }]);
        expect(await page.evaluate(() => document.querySelector(".plugin-content")!.hasAttribute("inert"))).toBe(true);
        expect(await handle(page).isDisabled()).toBe(true);

        await page.keyboard.press("Tab");
        await page.keyboard.press("Shift+Tab");
        expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Got it");

        await page.keyboard.press("Escape");
        await expect(guide(page).count()).resolves.toBe(0);
        expect(await visibilityCommands(page)).toEqual([{ type: "dragVisibility", visible: false }, { type: "dragVisibility", visible: true }]);
        expect(await hint(page).getAttribute("aria-expanded")).toBe("false");
        expect(await handle(page).isDisabled()).toBe(false);
        await context.close();
    });

    test("a click on the box keeps it open; a click on the backdrop or Got it closes it", async () =>
    {
        const { page, context } = await harness.open({ width: 1020, height: 525, bridge: true });

        await hint(page).click();
        await guide(page).click({ position: { x: 30, y: 30 } });
        await expect(guide(page).isVisible()).resolves.toBe(true);
        await page.mouse.click(8, 8);
        await expect(guide(page).count()).resolves.toBe(0);

        await hint(page).click();
        await page.getByRole("button", { name: "Got it" }).click();
        await expect(guide(page).count()).resolves.toBe(0);
        await context.close();
    });

    test("the box fits the design: 420 rem wide, centred over the plug-in area", async () =>
    {
        const { page, context } = await harness.open({ width: 1020, height: 525, bridge: true });
        await hint(page).click();
        const box = await guide(page).boundingBox();
        expect(box!.width).toBeCloseTo(630, 0);
        expect(box!.x + box!.width / 2).toBeCloseTo(510, 0);
        expect(box!.height).toBeLessThanOrEqual(326 * 1.5 + 0.5);
        await context.close();
    });

    test("its parts stand 6, 10, 14, 10 and 16 rem apart", async () =>
    {
        const { page, context } = await harness.open({ width: 1020, height: 525, bridge: true });
        await hint(page).click();
        const parts = [".guide-kicker", ".guide h2", ".guide-lead", ".guide-diagram", ".guide-note", ".guide-done"];
        const gaps = await page.evaluate((selectors) =>
        {
            const boxes = selectors.map((s) => document.querySelector(s)!.getBoundingClientRect());
            const rem = parseFloat(getComputedStyle(document.documentElement).fontSize);
            return boxes.slice(1).map((box, i) => Math.round((box.top - boxes[i].bottom) / rem * 100) / 100);
        }, parts);
        expect(gaps).toEqual([6, 10, 14, 10, 16]);
        await context.close();
    });
});

describe("resize handle", () =>
{
    async function dragHandle(page: Page, dx: number, dy: number)
    {
        const box = (await handle(page).boundingBox())!;
        const x = box.x + box.width / 2;
        const y = box.y + box.height / 2;
        await page.mouse.move(x, y);
        await page.mouse.down();
        await page.mouse.move(x + dx, y + dy);
        await page.mouse.up();
    }

    const resizes = async (page: Page) => (await sentCommands(page)).filter((c) => c.type === "resize");

    test.each([
        ["10 right and 5 down counts the horizontal move", 10, 5, 690],
        ["35 down counts 68 in width", 0, 35, 748],
        ["30 left and 10 up shrinks by 30", -30, -10, 650],
        ["4 left and 8 up counts the vertical move", -4, -8, 664],
    ])("a drag of %s", async (_, dx, dy, width) =>
    {
        const { page, context } = await harness.open({ width: 680, height: 350, bridge: true });
        await dragHandle(page, dx, dy);
        expect(await resizes(page)).toEqual([{ type: "resize", width }]);

        await page.mouse.move(0, 0);
        expect(await resizes(page)).toHaveLength(1);
        await context.close();
    });

    test("arrow keys ask for 20 more or less width than the window has", async () =>
    {
        const { page, context } = await harness.open({ width: 700, height: 360, bridge: true });
        await handle(page).focus();
        for (const key of ["ArrowUp", "ArrowRight", "ArrowDown", "ArrowLeft"])
            await page.keyboard.press(key);
        expect((await resizes(page)).map((c) => c.width)).toEqual([720, 720, 680, 680]);
        await context.close();
    });
});
