import { defaultParameters } from "../state/parameters";
import type { AppState } from "../state/snapshots";

// A complete, valid state as the native side publishes it, with a source,
// a rendered lead-in and three hits.
export function publishedState(changes: Partial<AppState> = {}): AppState
{
    return {
        schema: 1,
        parameters: { ...defaultParameters },
        stage: 2,
        bpm: 120,
        sampleRate: 48000,
        meter: "4/4",
        hostTempo: true,
        hostTransport: true,
        sourceName: "take 3.wav",
        sourceDuration: 1.5,
        sourcePeaks: Array.from({ length: 300 }, (_, i) => (i % 7) / 10),
        outputPeaks: Array.from({ length: 300 }, (_, i) => (i % 5) / 10),
        sequence: {
            beats: 2,
            seconds: 1,
            hits: [
                { beat: 0, availableBeats: 0.5, gain: 0.7 },
                { beat: 0.5, availableBeats: 0.5, gain: 0.85 },
                { beat: 1, availableBeats: 1, gain: 1 },
            ],
        },
        ready: true,
        loading: false,
        trimmed: false,
        sourcePreview: false,
        message: "",
        canReveal: false,
        silent: false,
        ...changes,
    };
}
