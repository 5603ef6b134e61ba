import { defaultParameters } from "./parameters";

// The snapshots the native side publishes, as the page uses them.

export interface Hit
{
    beat: number;
    availableBeats: number;
    gain: number;
}

export interface Sequence
{
    beats: number;
    seconds: number;
    hits: Hit[];
}

export interface AppState
{
    schema: 1;
    parameters: Record<string, number>;
    stage: number;
    bpm: number;
    sampleRate: number;
    meter: string;
    hostTempo: boolean;
    hostTransport: boolean;
    sourceName: string;
    sourceDuration: number;
    sourcePeaks: number[];
    outputPeaks: number[];
    sequence: Sequence;
    ready: boolean;
    loading: boolean;
    trimmed: boolean;
    sourcePreview: boolean;
    message: string;
    canReveal: boolean;
    // The rendered word is silent: the selection missed the phrase.
    silent: boolean;
}

export interface Transport
{
    playing: boolean;
    progress: number;
    capture: number;
}

export const defaultState: AppState = Object.freeze({
    schema: 1,
    parameters: { ...defaultParameters },
    stage: 0,
    bpm: 140,
    sampleRate: 44100,
    meter: "4/4",
    hostTempo: false,
    hostTransport: false,
    sourceName: "",
    sourceDuration: 0,
    sourcePeaks: [],
    outputPeaks: [],
    sequence: { beats: 1, seconds: 60 / 140, hits: [] },
    ready: false,
    loading: false,
    trimmed: false,
    sourcePreview: false,
    message: "",
    canReveal: false,
    silent: false,
});

export const defaultTransport: Transport = Object.freeze({ playing: false, progress: 0, capture: 0 });

export const maxPeaks = 300;
export const maxHits = 12;
