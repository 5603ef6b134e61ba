// Serves the built page from 127.0.0.1 and opens it in Debian's Chromium
// (Playwright gives every launch a fresh temporary profile).
// A page can be given a fake native bridge that records every command and
// lets the test deliver native events.
import { createReadStream, existsSync, mkdirSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { dirname, extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";

const uiRoot = join(dirname(fileURLToPath(import.meta.url)), "..");
const distDir = join(uiRoot, "dist");

const contentTypes: Record<string, string> = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".png": "image/png",
    ".ttf": "font/ttf",
    ".txt": "text/plain; charset=utf-8",
};

export type SentCommand = Record<string, unknown> & { type: string };

export interface PageHarness
{
    browser: Browser;
    baseUrl: string;
    open(options: { width: number; height: number; bridge: boolean; deviceScaleFactor?: number }): Promise<{ page: Page; context: BrowserContext }>;
    close(): Promise<void>;
}

function startServer(): Promise<Server>
{
    const server = createServer((request, response) =>
    {
        const urlPath = decodeURIComponent(new URL(request.url ?? "/", "http://localhost").pathname);
        const relativePath = urlPath === "/" ? "index.html" : urlPath.replace(/^\/+/, "");
        const filePath = normalize(join(distDir, relativePath));

        if (! filePath.startsWith(distDir) || ! existsSync(filePath) || ! statSync(filePath).isFile())
        {
            response.writeHead(404).end();
            return;
        }

        response.writeHead(200, { "Content-Type": contentTypes[extname(filePath)] ?? "application/octet-stream" });
        createReadStream(filePath).pipe(response);
    });

    return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

// Runs in the page before its script: a stand-in for the native bridge.
function installFakeBridge()
{
    const listeners = new Map<number, { id: string; handler: (payload: unknown) => void }>();
    let nextToken = 1;
    const sent: unknown[] = [];

    Object.assign(window, {
        __sent: sent,
        __nativeEvent(id: string, payload: unknown)
        {
            for (const entry of [...listeners.values()])
                if (entry.id === id)
                    entry.handler(payload);
        },
        __JUCE__: {
            backend: {
                emitEvent(id: string, payload: unknown)
                {
                    if (id === "plinketCommand")
                        sent.push(JSON.parse(JSON.stringify(payload)));
                },
                addEventListener(id: string, handler: (payload: unknown) => void)
                {
                    const token = nextToken++;
                    listeners.set(token, { id, handler });
                    return token;
                },
                removeEventListener(token: number)
                {
                    listeners.delete(token);
                },
            },
        },
    });
}

export async function startHarness(): Promise<PageHarness>
{
    if (! existsSync(join(distDir, "index.html")))
        throw new Error("The page is not built: run npm run build first");

    const server = await startServer();
    const baseUrl = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
    const browser = await chromium.launch({
        executablePath: process.env.PLINKET_CHROMIUM ?? "/usr/bin/chromium",
        args: [
            "--no-sandbox",
            "--disable-gpu",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--no-first-run",
        ],
    });

    return {
        browser,
        baseUrl,
        async open({ width, height, bridge, deviceScaleFactor = 1 })
        {
            const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor });
            if (bridge)
                await context.addInitScript(installFakeBridge);
            const page = await context.newPage();
            await page.goto(baseUrl);
            page.setDefaultTimeout(20000);
            await page.waitForSelector("main.plugin", { state: "attached" });
            await page.evaluate(() => document.fonts.ready);
            return { page, context };
        },
        async close()
        {
            await browser.close();
            await new Promise((done) => server.close(done));
        },
    };
}

export function sentCommands(page: Page): Promise<SentCommand[]>
{
    return page.evaluate(() => (window as unknown as { __sent: SentCommand[] }).__sent.slice());
}

export function clearSentCommands(page: Page): Promise<void>
{
    return page.evaluate(() => { (window as unknown as { __sent: unknown[] }).__sent.length = 0; });
}

// Screenshots are test artefacts: kept beside the JUnit reports when the
// test runner gives a results folder, else under ui/test-results.
export function screenshotPath(name: string): string
{
    const base = process.env.PLINKET_TEST_RESULTS
        ? join(resolve(process.env.PLINKET_TEST_RESULTS), "ui-screenshots")
        : join(uiRoot, "test-results", "screenshots");
    mkdirSync(base, { recursive: true });
    return join(base, name);
}
