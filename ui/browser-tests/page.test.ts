import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { screenshotPath, sentCommands, startHarness, type PageHarness } from "./harness";

let harness: PageHarness;

beforeAll(async () => { harness = await startHarness(); });
afterAll(async () => { await harness?.close(); });

describe("the built document", () =>
{
    test("loads every file it names, the font included, with nothing missing", async () =>
    {
        const failures: string[] = [];
        const context = await harness.browser.newContext({ viewport: { width: 680, height: 350 } });
        const page = await context.newPage();
        page.on("response", (response) => { if (response.status() >= 400) failures.push(response.url()); });
        page.on("requestfailed", (request) => failures.push(request.url()));
        page.on("pageerror", (error) => failures.push(error.message));
        await page.goto(harness.baseUrl);
        await page.waitForSelector("main.plugin", { state: "attached" });
        await page.evaluate(() => document.fonts.ready);

        const head = await page.evaluate(() => ({
            lang: document.documentElement.lang,
            charset: document.characterSet,
            title: document.title,
            theme: document.querySelector("meta[name=theme-color]")?.getAttribute("content"),
            viewport: document.querySelector("meta[name=viewport]")?.getAttribute("content"),
            icon: document.querySelector("link[rel=icon]")?.getAttribute("href"),
            script: document.querySelector("script[type=module]")?.getAttribute("src"),
            scriptCors: document.querySelector("script[type=module]")?.hasAttribute("crossorigin"),
            style: document.querySelector("link[rel=stylesheet]")?.getAttribute("href"),
            fontLoaded: document.fonts.check("500 14px Barlow"),
            family: getComputedStyle(document.body).fontFamily,
            surface: getComputedStyle(document.querySelector("main.plugin")!).backgroundImage,
        }));

        expect(failures).toEqual([]);
        expect(head).toMatchObject({
            lang: "en",
            charset: "UTF-8",
            title: "ZOLV Plinket",
            theme: "#151515",
            viewport: "width=device-width, initial-scale=1.0",
            icon: "./assets/zerovidizez.png",
            scriptCors: true,
            fontLoaded: true,
        });
        expect(head.script).toMatch(/^\.\/assets\/[\w-]+\.js$/);
        expect(head.style).toMatch(/^\.\/assets\/[\w-]+\.css$/);
        expect(head.family).toMatch(/^Barlow, -apple-system, sans-serif$/);
        expect(head.surface).toContain("/assets/obsidian-surface.png");
        await context.close();
    });

    test("a document without the root element stays blank with the error \"Missing plugin root\"", async () =>
    {
        const context = await harness.browser.newContext({ viewport: { width: 680, height: 350 } });
        await context.route("**/", async (route) =>
        {
            const response = await route.fetch();
            const body = (await response.text()).replace('<div id="root"></div>', "");
            await route.fulfill({ response, body });
        });
        const page = await context.newPage();
        const errors: string[] = [];
        page.on("pageerror", (error) => errors.push(error.message));
        await page.goto(harness.baseUrl);
        await page.waitForFunction(() => document.readyState === "complete");
        await expect.poll(() => errors).toEqual(["Missing plugin root"]);
        expect(await page.evaluate(() => document.body.innerText.trim())).toBe("");
        await context.close();
    });
});

describe("scale", () =>
{
    test.each([
        // window, rem in px, plug-in area left and width in px
        [1020, 525, 1.5, 0, 1020],
        [680, 350, 1, 0, 680],
        [612, 315, 0.9, 0, 612],
        [800, 350, 1, 60, 680],
    ])("a window of %d × %d gives 1 rem = %d px", async (width, height, rem, left, areaWidth) =>
    {
        const { page, context } = await harness.open({ width, height, bridge: true });
        const measured = await page.evaluate(() =>
        {
            const area = document.querySelector("main.plugin")!.getBoundingClientRect();
            return {
                rem: parseFloat(getComputedStyle(document.documentElement).fontSize),
                left: area.left,
                top: area.top,
                width: area.width,
                height: area.height,
                scrolls: document.scrollingElement!.scrollHeight > window.innerHeight || document.scrollingElement!.scrollWidth > window.innerWidth,
            };
        });
        expect(measured.rem).toBeCloseTo(rem, 5);
        expect(measured.left).toBeCloseTo(left, 1);
        expect(measured.top).toBe(0);
        expect(measured.width).toBeCloseTo(areaWidth, 1);
        expect(measured.height).toBeCloseTo(350 * rem, 1);
        expect(measured.scrolls).toBe(false);
        await context.close();
    });

    test("the page rescales when the window is resized", async () =>
    {
        const { page, context } = await harness.open({ width: 680, height: 350, bridge: true });
        await page.setViewportSize({ width: 1020, height: 525 });
        await expect.poll(() => page.evaluate(() => getComputedStyle(document.documentElement).fontSize)).toBe("1.5px");
        await context.close();
    });
});

describe("look", () =>
{
    test.each([[680, 350], [1020, 525]])("screenshot at %d × %d", async (width, height) =>
    {
        const { page, context } = await harness.open({ width, height, bridge: true });
        await page.screenshot({ path: screenshotPath(`page-${width}x${height}.png`) });
        await page.getByRole("button", { name: /WAV end/ }).click();
        await page.screenshot({ path: screenshotPath(`guide-${width}x${height}.png`) });
        expect(await sentCommands(page)).toContainEqual({ type: "dragVisibility", visible: false });
        await context.close();
    });
});
