// The source panel, the audio actions, the timeline and the pattern
// controls, driven in Chromium through a fake native bridge.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { clearSentCommands, sentCommands, startHarness, type PageHarness } from "./harness";
import { evenHits, makeState, phrasePeaks, publishState, publishTransport } from "./panelState";

let harness: PageHarness;
let page: Page;
let context: BrowserContext;

beforeAll(async () => { harness = await startHarness(); });
afterAll(async () => { await harness?.close(); });

beforeEach(async () =>
{
    await context?.close();
    ({ page, context } = await harness.open({ width: 680, height: 350, bridge: true }));
});

const readySource = makeState({
    stage: 2,
    sourceName: "phrase.wav",
    sourceDuration: 1,
    sourcePeaks: phrasePeaks(),
    outputPeaks: phrasePeaks(),
    sequence: { beats: 1, seconds: 60 / 140, hits: evenHits(2, 1) },
    ready: true,
});

const parameterCommands = async () =>
    (await sentCommands(page)).filter((c) => ["begin", "set", "end"].includes(c.type));

async function openSourceDialog()
{
    await page.getByRole("button", { name: /^Source/ }).click();
    await page.getByRole("dialog", { name: "Edit source selection" }).waitFor();
}

// With a rendered lead-in, presses the named dial at its centre and forgets
// the commands sent so far.
async function pressDial(name: string)
{
    await publishState(page, readySource);
    const dial = page.getByRole("slider", { name });
    await dial.scrollIntoViewIfNeeded();
    const box = (await dial.boundingBox())!;
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await clearSentCommands(page);
    await page.mouse.move(x, y);
    await page.mouse.down();
    return { dial, x, y };
}

describe("pattern controls", () =>
{
    test("a knob drag sends begin, several set and end for its parameter", async () =>
    {
        const { dial, x, y } = await pressDial("Repeats");
        for (let step = 1; step <= 4; ++step)
            await page.mouse.move(x, y - step * 8);
        await page.mouse.up();

        const commands = await parameterCommands();
        expect(commands[0]).toEqual({ type: "begin", id: "straight.repeats" });
        expect(commands[commands.length - 1]).toEqual({ type: "end", id: "straight.repeats" });
        const sets = commands.slice(1, -1);
        // 32 px of 160 cross a fifth of 1..12: from 2 through 3 to 4, each
        // value sent once, however many moves land on it.
        expect(sets.length).toBeGreaterThanOrEqual(2);
        expect(sets.every((c) => c.type === "set" && c.id === "straight.repeats")).toBe(true);
        const values = sets.map((c) => c.value as number);
        expect(values.every((v, i) => i === 0 || v > values[i - 1])).toBe(true);
        expect(sets[sets.length - 1].value).toBe(4);
        await expect.poll(() => dial.getAttribute("aria-valuenow")).toBe("4");
    });

    test.each([
        ["the repeats knob takes the new pattern's id", "Repeats", "straight.repeats"],
        ["the centre knob is replaced", "Timing", "straight.division"],
    ])("a pattern switch in the middle of a drag ends the gesture it began (%s)", async (_, name, id) =>
    {
        const { x, y } = await pressDial(name);
        await page.mouse.move(x, y - 20);
        await publishState(page, makeState({ ...readySource, parameters: { pattern: 1 } }));
        await page.getByRole("region", { name: "roll controls" }).waitFor();
        await page.mouse.move(x, y - 40);
        await page.mouse.up();

        const commands = await parameterCommands();
        expect(commands[0]).toEqual({ type: "begin", id });
        expect(commands.filter((c) => c.type === "end")).toEqual([{ type: "end", id }]);
        expect(commands.filter((c) => c.id !== id)).toEqual([]);
    });

    test("pattern tabs set the pattern, also on the current tab, and swap the knobs", async () =>
    {
        await clearSentCommands(page);
        const tabs = page.getByRole("group", { name: "Pattern" });
        await tabs.getByRole("button", { name: "Roll" }).click();
        await tabs.getByRole("button", { name: "Roll" }).click();
        await tabs.getByRole("button", { name: "Syncopated" }).click();

        expect(await sentCommands(page)).toEqual([
            { type: "set", id: "pattern", value: 1 },
            { type: "set", id: "pattern", value: 1 },
            { type: "set", id: "pattern", value: 2 },
        ]);
        expect(await tabs.getByRole("button", { name: "Syncopated" }).getAttribute("aria-pressed")).toBe("true");
        const controls = page.getByRole("region", { name: "syncopated controls" });
        expect(await controls.getByRole("slider").evaluateAll((s) => s.map((e) => e.getAttribute("aria-label"))))
            .toEqual(["Repeats", "Grid", "Build"]);
    });

    test("rhythm arrows wrap around and the preview shows the published hits", async () =>
    {
        await publishState(page, makeState({
            parameters: { pattern: 2, "syncopated.rhythm": 0 },
            sequence: { beats: 2, seconds: 60 / 70, hits: [0.5, 1, 1.5].map((beat) => ({ beat, availableBeats: 0.5, gain: 1 })) },
        }));
        await clearSentCommands(page);

        await page.getByRole("button", { name: "Previous rhythm" }).click();
        await publishState(page, makeState({ parameters: { pattern: 2, "syncopated.rhythm": 0 } }));
        await page.getByRole("button", { name: "Next rhythm" }).click();

        expect(await sentCommands(page)).toEqual([
            { type: "set", id: "syncopated.rhythm", value: 2 },
            { type: "set", id: "syncopated.rhythm", value: 1 },
        ]);
        await expect.poll(() => page.locator("output.rhythm-name").textContent()).toBe("Push");

        await publishState(page, makeState({
            parameters: { pattern: 2 },
            sequence: { beats: 2, seconds: 60 / 70, hits: [0.5, 1, 1.5].map((beat) => ({ beat, availableBeats: 0.5, gain: 1 })) },
        }));
        const cells = await page.getByRole("img", { name: "Rhythm preview" }).locator(".rhythm-cell")
            .evaluateAll((all) => all.map((c) => c.classList.contains("lit")));
        expect(cells).toEqual([false, false, true, false, true, false, true, false]);
    });

    test("the tempo field is locked while the host gives the tempo", async () =>
    {
        const tempo = page.getByRole("textbox", { name: "Tempo BPM" });
        await publishState(page, makeState({ hostTempo: true, bpm: 122 }));
        await expect.poll(() => tempo.inputValue()).toBe("122");
        expect(await tempo.isDisabled()).toBe(true);
        expect(await page.getByText("HOST SYNC").count()).toBe(1);

        await publishState(page, makeState({ bpm: 122 }));
        await expect.poll(() => tempo.isDisabled()).toBe(false);
        await clearSentCommands(page);
        await tempo.fill("90");
        await tempo.press("Enter");
        expect(await sentCommands(page)).toEqual([{ type: "set", id: "tempo", value: 90 }]);
        expect(await page.getByText("MANUAL TEMPO").count()).toBe(1);
    });

    test("the loop toggle flips the loop parameter", async () =>
    {
        const loop = page.getByRole("button", { name: "Loop" });
        await clearSentCommands(page);
        await loop.click();
        expect(await loop.getAttribute("aria-pressed")).toBe("true");
        await loop.click();
        expect(await sentCommands(page)).toEqual([
            { type: "set", id: "loop", value: 1 },
            { type: "set", id: "loop", value: 0 },
        ]);
    });
});

describe("knob values", () =>
{
    // Every pattern's knobs through every value of their ranges: repeats
    // 1 to 12, build and acceleration 0 to 100, at the smallest and largest
    // window.
    test.each([[612, 315], [680, 350], [1020, 525]])("every value fits its field in a %d by %d window", async (width, height) =>
    {
        const sized = await harness.open({ width, height, bridge: true });
        await sized.page.evaluate(() => document.fonts.ready);
        const base = makeState(readySource);

        const clipped = await sized.page.evaluate(async (state) =>
        {
            const publish = (window as unknown as { __nativeEvent: (id: string, p: unknown) => void }).__nativeEvent;
            const found: string[] = [];

            for (const pattern of [0, 1, 2])
            {
                for (let v = 0; v <= 100; ++v)
                {
                    const parameters: Record<string, number> = { ...state.parameters, pattern };
                    for (const name of ["straight", "roll", "syncopated"])
                    {
                        parameters[`${name}.repeats`] = Math.min(12, Math.max(1, v));
                        parameters[`${name}.build`] = v;
                        parameters[`${name}.acceleration`] = v;
                    }
                    publish("plinketState", { ...state, parameters });
                    await new Promise(requestAnimationFrame);

                    for (const input of document.querySelectorAll<HTMLInputElement>(".pattern-controls .knob-value input"))
                        if (input.scrollWidth > input.clientWidth)
                            found.push(`${input.getAttribute("aria-label")} ${input.value}: ${input.scrollWidth} > ${input.clientWidth}`);
                }
            }

            return [...new Set(found)];
        }, base);

        await sized.context.close();
        expect(clipped).toEqual([]);
    });
});

describe("source selection", () =>
{
    test("a drag grabs the nearest edge, moves it to the pointer and clamps it", async () =>
    {
        await publishState(page, makeState({ sourceDuration: 1, sourcePeaks: phrasePeaks(), parameters: { start: 0.25, end: 0.75 } }));
        await openSourceDialog();
        const area = page.locator(".source-wave");
        const box = (await area.boundingBox())!;
        const y = box.y + box.height / 2;
        await clearSentCommands(page);

        // Halfway between the edges: the end edge wins the tie and jumps here.
        await page.mouse.move(box.x + box.width * 0.5, y);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width * 1.3, y);
        await page.mouse.up();

        const commands = await parameterCommands();
        expect(commands[0]).toEqual({ type: "begin", id: "end" });
        expect(commands[1]).toMatchObject({ type: "set", id: "end" });
        expect(commands[1].value as number).toBeCloseTo(0.5, 2);
        expect(commands.at(-2)).toEqual({ type: "set", id: "end", value: 1 });
        expect(commands.at(-1)).toEqual({ type: "end", id: "end" });
        expect(commands.filter((c) => c.type === "end")).toHaveLength(1);

        // The start edge stops 10 ms (1% of this source) short of the end.
        await clearSentCommands(page);
        await page.mouse.move(box.x + box.width * 0.2, y);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width * 1.2, y);
        await page.mouse.up();
        const again = await parameterCommands();
        expect(again[0]).toEqual({ type: "begin", id: "start" });
        expect(again.at(-2)!.id).toBe("start");
        expect(again.at(-2)!.value as number).toBeCloseTo(0.99, 9);
        expect(await page.getByRole("textbox", { name: "Selection start seconds" }).inputValue()).toBe("0.990");
    });

    test("Escape in the middle of a drag closes the dialog and ends the gesture", async () =>
    {
        await publishState(page, makeState({ sourceDuration: 1, sourcePeaks: phrasePeaks(), parameters: { start: 0.25, end: 0.75 } }));
        await openSourceDialog();
        const box = (await page.locator(".source-wave").boundingBox())!;
        const y = box.y + box.height / 2;
        await clearSentCommands(page);

        await page.mouse.move(box.x + box.width * 0.3, y);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width * 0.35, y);
        await page.keyboard.press("Escape");
        await page.getByRole("dialog", { name: "Edit source selection" }).waitFor({ state: "detached" });
        await page.mouse.up();

        const commands = await parameterCommands();
        expect(commands[0]).toEqual({ type: "begin", id: "start" });
        expect(commands.filter((c) => c.type === "end")).toEqual([{ type: "end", id: "start" }]);
    });

    test("presses without a source send nothing", async () =>
    {
        await openSourceDialog();
        await clearSentCommands(page);
        await page.locator(".source-wave").click();
        expect(await parameterCommands()).toEqual([]);
        expect(await page.getByRole("textbox", { name: "Selection end seconds" }).isDisabled()).toBe(true);
        expect(await page.getByText("Ready to capture").count()).toBe(1);
    });

    test("typing past the end in Out sets the end to the source's end", async () =>
    {
        await publishState(page, makeState({ sourceDuration: 1, sourcePeaks: phrasePeaks() }));
        await openSourceDialog();
        await clearSentCommands(page);
        const out = page.getByRole("textbox", { name: "Selection end seconds" });
        await out.fill("1.5");
        await out.press("Enter");
        expect(await sentCommands(page)).toEqual([{ type: "set", id: "end", value: 1 }]);
        expect(await out.inputValue()).toBe("1.000");
    });

    test("opening the dialog and tabbing through the times commits nothing; a typed time lands on a whole millisecond", async () =>
    {
        // In shows 0.250 for 0.25035 s; Out's range starts at 0.26535 s.
        await publishState(page, makeState({ sourceDuration: 1.5, sourcePeaks: phrasePeaks(), parameters: { start: 0.1669, end: 0.5 } }));
        await clearSentCommands(page);
        await openSourceDialog();
        const start = page.getByRole("textbox", { name: "Selection start seconds" });
        const out = page.getByRole("textbox", { name: "Selection end seconds" });
        await start.focus();
        await page.keyboard.press("Tab");
        await page.keyboard.press("Tab");
        expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Done");
        expect(await parameterCommands()).toEqual([]);
        expect(await start.inputValue()).toBe("0.250");

        await out.fill("0.300");
        await out.press("Enter");
        const commands = await parameterCommands();
        expect(commands).toHaveLength(1);
        expect(commands[0]).toMatchObject({ type: "set", id: "end" });
        expect((commands[0].value as number) * 1.5).toBeCloseTo(0.3, 12);
    });

    test("Escape closes the dialog and gives the focus back", async () =>
    {
        const opener = page.getByRole("button", { name: /^Source/ });
        await opener.focus();
        await opener.press("Enter");
        const dialog = page.getByRole("dialog", { name: "Edit source selection" });
        await dialog.waitFor();
        expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Done");

        await page.keyboard.press("Escape");
        await dialog.waitFor({ state: "detached" });
        expect(await page.evaluate(() => document.activeElement?.textContent)).toMatch(/^Source/);
    });

    test("a click on the backdrop closes the dialog, a press inside does not", async () =>
    {
        await openSourceDialog();
        const dialog = page.getByRole("dialog", { name: "Edit source selection" });
        await page.getByRole("region", { name: "Source selection" }).click({ position: { x: 5, y: 5 } });
        expect(await dialog.isVisible()).toBe(true);

        // Pressed inside, released outside: not a click on the backdrop.
        const heading = (await page.getByRole("heading", { name: "Source" }).boundingBox())!;
        await page.mouse.move(heading.x + 2, heading.y + 2);
        await page.mouse.down();
        await page.mouse.move(4, 4);
        await page.mouse.up();
        expect(await dialog.isVisible()).toBe(true);

        await page.mouse.click(4, 4);
        await dialog.waitFor({ state: "detached" });
    });
});

describe("audio actions", () =>
{
    const rail = () => page.getByRole("group", { name: "Audio actions" });

    test("Listen and the source button follow the transport and the source preview", async () =>
    {
        await publishState(page, readySource);
        await openSourceDialog();
        const sourceButton = page.getByRole("button", { name: "Listen to selection" });
        expect(await sourceButton.isEnabled()).toBe(true);

        await publishState(page, { ...readySource, sourcePreview: true });
        await publishTransport(page, true, 0.3, 0);
        await page.getByRole("button", { name: "Stop source" }).waitFor();
        expect(await rail().getByRole("button").nth(1).textContent()).toBe("Stop");
        expect(await page.locator(".timeline-playhead").count()).toBe(0);

        await publishState(page, readySource);
        await page.getByRole("button", { name: "Listen to selection" }).waitFor();
        expect(await page.locator(".timeline-playhead").count()).toBe(1);

        await publishTransport(page, false, 0, 0);
        await expect.poll(() => rail().getByRole("button").nth(1).textContent()).toBe("Listen");
    });

    test("the play head stands at the playback's progress across the timeline", async () =>
    {
        await publishState(page, readySource);
        const line = page.locator(".timeline-playhead");
        const lane = page.locator(".playhead-lane");

        for (const progress of [0, 0.25, 0.8])
        {
            await publishTransport(page, true, progress, 0);
            const [laneBox, lineBox] = [(await lane.boundingBox())!, (await line.boundingBox())!];
            expect(lineBox.x - laneBox.x).toBeCloseTo(progress * laneBox.width, 0);
            expect(lineBox.height).toBeCloseTo(laneBox.height, 0);
        }

        await publishTransport(page, false, 0, 0);
    });

    test("without a current render only a running playback can be stopped", async () =>
    {
        await publishState(page, makeState({ sourceDuration: 1, sourcePeaks: phrasePeaks() }));
        const [capture, listen, drag] = [0, 1, 2].map((i) => rail().getByRole("button").nth(i));
        expect(await capture.isEnabled()).toBe(true);
        expect(await listen.isDisabled()).toBe(true);
        expect(await drag.isDisabled()).toBe(true);
        expect(await page.locator(".timeline-track").getAttribute("title")).toBeNull();

        await clearSentCommands(page);
        const track = (await page.locator(".timeline-track").boundingBox())!;
        await page.mouse.move(track.x + 50, track.y + 40);
        await page.mouse.down();
        await page.mouse.move(track.x + 80, track.y + 40);
        await page.mouse.up();
        await page.mouse.click(track.x + 50, track.y + 40);
        expect((await sentCommands(page)).filter((c) => c.type === "drag" || c.type === "export")).toEqual([]);

        await publishTransport(page, true, 0.5, 0);
        await expect.poll(() => listen.isEnabled()).toBe(true);
        await clearSentCommands(page);
        await listen.click();
        expect(await sentCommands(page)).toEqual([{ type: "listen" }]);
    });

    test("capture locks the button and counts up in the empty note", async () =>
    {
        await publishState(page, makeState({ stage: 1 }));
        await publishTransport(page, false, 0, 0.4);
        const capture = rail().getByRole("button").first();
        expect(await capture.textContent()).toBe("Capturing");
        expect(await capture.isDisabled()).toBe(true);
        expect(await capture.getAttribute("class")).toContain("recording");
        expect(await page.locator(".status-text").textContent()).toBe("Capturing one second. Keep playback running.");
        await openSourceDialog();
        await expect.poll(() => page.getByText("Capturing… 40%").count()).toBe(1);
    });

    test("the status line offers the saved WAV only while it can be shown", async () =>
    {
        await publishState(page, readySource);
        expect(await page.getByRole("button", { name: "Show saved WAV" }).count()).toBe(0);
        await publishState(page, { ...readySource, canReveal: true, message: "Saved to Music/ZOLV Plinket" });
        await clearSentCommands(page);
        await page.getByRole("button", { name: "Show saved WAV" }).click();
        await page.getByRole("button", { name: "Reset" }).click();
        expect(await sentCommands(page)).toEqual([{ type: "reveal" }, { type: "reset" }]);
        expect(await page.locator(".status-text").textContent()).toBe("Saved to Music/ZOLV Plinket");
    });
});
