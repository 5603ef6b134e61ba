// The page's Content-Security-Policy in a real browser: the page works under
// it, and nothing in it can reach another address. "Another address" is a
// second local server that counts every request it gets.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startHarness, type PageHarness } from "./harness";

let harness: PageHarness;
let elsewhere: Server;
let elsewhereUrl: string;
const requestsElsewhere: string[] = [];

beforeAll(async () =>
{
    harness = await startHarness();
    elsewhere = createServer((request, response) =>
    {
        requestsElsewhere.push(request.url ?? "");
        response.writeHead(200, { "Access-Control-Allow-Origin": "*", "Content-Type": "text/plain" }).end("x");
    });
    await new Promise<void>((done) => elsewhere.listen(0, "127.0.0.1", done));
    elsewhereUrl = `http://127.0.0.1:${(elsewhere.address() as AddressInfo).port}/`;
});

afterAll(async () =>
{
    await harness?.close();
    await new Promise((done) => elsewhere?.close(done));
});

// Runs in the page before its script: keeps every violation the policy reports.
function recordViolations()
{
    const seen: string[] = [];
    Object.assign(window, { __violations: seen });
    document.addEventListener("securitypolicyviolation", (event) => seen.push(`${event.effectiveDirective} ${event.blockedURI}`));
}

async function openPage()
{
    const context = await harness.browser.newContext({ viewport: { width: 680, height: 350 } });
    await context.addInitScript(recordViolations);
    const page = await context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(harness.baseUrl);
    await page.waitForSelector("main.plugin", { state: "attached" });
    await page.evaluate(() => document.fonts.ready);
    return { context, page, errors };
}

const violations = (page: import("playwright-core").Page) =>
    page.evaluate(() => (window as unknown as { __violations: string[] }).__violations.slice());

describe("the page's content security policy", () =>
{
    test("the page loads and draws its own files with nothing refused", async () =>
    {
        const { context, page, errors } = await openPage();

        const drawn = await page.evaluate(() => ({
            policy: document.querySelector("meta[http-equiv=Content-Security-Policy]")?.getAttribute("content") ?? "",
            font: document.fonts.check("500 14px Barlow"),
            surface: getComputedStyle(document.querySelector("main.plugin")!).backgroundImage,
        }));

        expect(errors).toEqual([]);
        expect(await violations(page)).toEqual([]);
        expect(drawn.policy).toContain("default-src 'self'");
        expect(drawn.policy).toContain("connect-src 'none'");
        expect(drawn.font).toBe(true);
        expect(drawn.surface).toContain("/assets/obsidian-surface.png");
        await context.close();
    });

    test("no request of any kind reaches another address", async () =>
    {
        const { context, page } = await openPage();
        requestsElsewhere.length = 0;

        const outcome = await page.evaluate(async (remote) =>
        {
            const settle = (element: HTMLElement & { onload: unknown; onerror: unknown }, attach: boolean) =>
                new Promise<string>((done) =>
                {
                    element.onload = () => done("loaded");
                    element.onerror = () => done("refused");
                    if (attach)
                        document.head.append(element);
                    setTimeout(() => done("no answer"), 5000);
                });

            const result: Record<string, string> = {};

            try { await fetch(`${remote}fetch`); result.fetch = "fetched"; }
            catch { result.fetch = "refused"; }

            result.request = await new Promise((done) =>
            {
                const request = new XMLHttpRequest();
                request.onload = () => done("loaded");
                request.onerror = () => done("refused");
                try { request.open("GET", `${remote}xhr`); request.send(); }
                catch { done("refused"); }
            });

            result.socket = await new Promise((done) =>
            {
                try
                {
                    const socket = new WebSocket(remote.replace("http:", "ws:"));
                    socket.onopen = () => done("open");
                    socket.onerror = () => done("refused");
                }
                catch { done("refused"); }
            });

            const image = new Image();
            const imageDone = settle(image, false);
            image.src = `${remote}image.png`;
            result.image = await imageDone;

            result.style = await settle(Object.assign(document.createElement("link"), { rel: "stylesheet", href: `${remote}style.css` }), true);
            result.script = await settle(Object.assign(document.createElement("script"), { src: `${remote}script.js` }), true);

            // A beacon is queued whatever the policy says; it is the request
            // that the policy stops, and the other server that would see it.
            navigator.sendBeacon(`${remote}beacon`, "x");

            // Text put into the page never runs as script.
            const inline = document.createElement("script");
            inline.textContent = "window.__inlineRan = true;";
            document.head.append(inline);
            result.inline = (window as unknown as { __inlineRan?: boolean }).__inlineRan ? "ran" : "refused";

            return result;
        }, elsewhereUrl);

        // Give anything that did go out (a beacon is sent later) time to arrive.
        await page.waitForTimeout(500);

        expect(outcome).toEqual({
            fetch: "refused",
            request: "refused",
            socket: "refused",
            image: "refused",
            style: "refused",
            script: "refused",
            inline: "refused",
        });
        expect(requestsElsewhere).toEqual([]);

        const directives = (await violations(page)).map((entry) => entry.split(" ")[0]);
        expect(new Set(directives)).toEqual(new Set(["connect-src", "img-src", "style-src-elem", "script-src-elem"]));
        await context.close();
    });
});
