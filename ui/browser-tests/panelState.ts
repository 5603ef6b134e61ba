// Published-state fixtures for the panel tests.
import type { Page } from "playwright-core";
import { defaultState, type AppState, type Hit } from "../src/state/snapshots";

export type TestState = AppState;

// The default snapshot with 300 silent peaks in each view, as the native side
// publishes it before there is a source, and the fields a test cares about changed.
export function makeState(change: Partial<Omit<AppState, "parameters">> & { parameters?: Record<string, number> } = {}): AppState
{
    const { parameters, ...rest } = change;

    return {
        ...defaultState,
        sourcePeaks: new Array(300).fill(0),
        outputPeaks: new Array(300).fill(0),
        ...rest,
        parameters: { ...defaultState.parameters, ...parameters },
    };
}

// A sung phrase: a few syllables that swell and fade.
export function phrasePeaks(count = 300): number[]
{
    return Array.from({ length: count }, (_, i) =>
    {
        const t = i / count;
        const syllables = Math.abs(Math.sin(t * Math.PI * 7)) * Math.exp(-t * 1.5);
        return Number((0.02 + 0.6 * syllables * (0.8 + 0.2 * Math.sin(i * 1.7))).toFixed(4));
    });
}

// Hits evenly spread over the lead-in, each reaching to the next.
export function evenHits(count: number, beats: number): Hit[]
{
    return Array.from({ length: count }, (_, k) => ({
        beat: (k * beats) / count,
        availableBeats: beats / count,
        gain: 0.3 + (0.7 * k) / Math.max(1, count - 1),
    }));
}

export async function publishState(page: Page, state: TestState): Promise<void>
{
    await page.evaluate((s) => (window as unknown as { __nativeEvent: (id: string, p: unknown) => void }).__nativeEvent("plinketState", s), state);
}

export async function publishTransport(page: Page, playing: boolean, progress: number, capture: number): Promise<void>
{
    await page.evaluate((t) => (window as unknown as { __nativeEvent: (id: string, p: unknown) => void }).__nativeEvent("plinketTransport", t),
        { playing, progress, capture });
}
