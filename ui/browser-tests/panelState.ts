// Published-state fixtures for the panel tests: a complete, valid snapshot
// with the fields a test cares about changed.
import type { Page } from "playwright-core";

export interface TestHit
{
    beat: number;
    availableBeats: number;
    gain: number;
}

export type TestState = Record<string, unknown> & {
    parameters: Record<string, number>;
    sequence: { beats: number; seconds: number; hits: TestHit[] };
};

const parameters: Record<string, number> = {
    pattern: 0,
    loop: 0,
    tempo: 140,
    start: 0,
    end: 0.25,
    "straight.repeats": 2,
    "roll.repeats": 6,
    "syncopated.repeats": 3,
    "straight.division": 1,
    "roll.division": 1,
    "syncopated.division": 1,
    "straight.build": 30,
    "roll.build": 30,
    "syncopated.build": 30,
    "straight.acceleration": 60,
    "roll.acceleration": 60,
    "syncopated.acceleration": 60,
    "straight.rhythm": 0,
    "roll.rhythm": 0,
    "syncopated.rhythm": 0,
};

export function makeState(change: Partial<Omit<TestState, "parameters">> & { parameters?: Record<string, number> } = {}): TestState
{
    const { parameters: parameterChange, ...rest } = change;

    return {
        schema: 1,
        stage: 0,
        bpm: 140,
        sampleRate: 44100,
        meter: "4/4",
        hostTempo: false,
        hostTransport: false,
        sourceName: "",
        sourceDuration: 0,
        sourcePeaks: new Array(300).fill(0),
        outputPeaks: new Array(300).fill(0),
        sequence: { beats: 1, seconds: 60 / 140, hits: [] },
        ready: false,
        loading: false,
        trimmed: false,
        sourcePreview: false,
        message: "",
        canReveal: false,
        ...rest,
        parameters: { ...parameters, ...parameterChange },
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
export function evenHits(count: number, beats: number): TestHit[]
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
