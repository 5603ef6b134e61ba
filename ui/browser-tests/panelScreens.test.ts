// Pictures of the page in its main states at the design size, kept as test
// artefacts for a person to compare with the intended look.
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { screenshotPath, startHarness, type PageHarness } from "./harness";
import type { Hit } from "../src/state/snapshots";
import { evenHits, makeState, phrasePeaks, publishState, publishTransport, type TestState } from "./panelState";

let harness: PageHarness;

beforeAll(async () => { harness = await startHarness(); });
afterAll(async () => { await harness?.close(); });

const source = {
    stage: 2,
    sourceName: "lead-vocal-take-3.wav",
    sourceDuration: 1,
    sourcePeaks: phrasePeaks(),
    parameters: { start: 0.18, end: 0.42 },
};

// A roll whose clips shrink as the hits speed up.
function rollHits(): Hit[]
{
    const lengths = [0.7, 0.55, 0.42, 0.33, 0.28, 0.22];
    const beats = lengths.reduce((a, b) => a + b, 0);
    let beat = 0;
    return lengths.map((length, k) =>
    {
        const hit = { beat: beat / beats * 2, availableBeats: length / beats * 2, gain: 0.4 + 0.12 * k };
        beat += length;
        return hit;
    });
}

const scenes: { name: string; state: TestState; capture?: number; prepare?: (page: Page) => Promise<void> }[] = [
    { name: "no-source", state: makeState() },
    { name: "capturing-40", state: makeState({ stage: 1 }), capture: 0.4 },
    {
        name: "capturing-40-dialog",
        state: makeState({ stage: 1 }),
        capture: 0.4,
        prepare: (page) => page.getByRole("button", { name: /^Source/ }).click(),
    },
    {
        name: "ready-roll-6-hits",
        state: makeState({
            ...source,
            parameters: { ...source.parameters, pattern: 1, "roll.division": 2 },
            outputPeaks: phrasePeaks(),
            sequence: { beats: 2, seconds: 60 / 70, hits: rollHits() },
            ready: true,
        }),
    },
    {
        name: "syncopated-preview",
        state: makeState({
            ...source,
            parameters: { ...source.parameters, pattern: 2, "syncopated.rhythm": 1 },
            outputPeaks: phrasePeaks(),
            sequence: { beats: 2, seconds: 60 / 70, hits: [0, 0.75, 1.5].map((beat) => ({ beat, availableBeats: 0.5, gain: 1 })) },
            ready: true,
            trimmed: true,
        }),
    },
    {
        name: "source-dialog",
        state: makeState({ ...source, outputPeaks: phrasePeaks(), sequence: { beats: 1, seconds: 60 / 140, hits: evenHits(2, 1) }, ready: true }),
        prepare: (page) => page.getByRole("button", { name: /^Source/ }).click(),
    },
    {
        name: "guide",
        state: makeState({ ...source, outputPeaks: phrasePeaks(), sequence: { beats: 1, seconds: 60 / 140, hits: evenHits(2, 1) }, ready: true }),
        prepare: (page) => page.getByRole("button", { name: /WAV end/ }).click(),
    },
];

test.each(scenes)("$name at 680 × 350", async ({ name, state, capture, prepare }) =>
{
    const { page, context } = await harness.open({ width: 680, height: 350, bridge: true });
    await publishState(page, state);
    await publishTransport(page, false, 0, capture ?? 0);
    await prepare?.(page);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const path = screenshotPath(`${name}.png`);
    await page.screenshot({ path });
    expect(path).toMatch(/\.png$/);
    await context.close();
});
