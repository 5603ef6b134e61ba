import { describe, expect, test } from "vitest";
import { publishedState } from "../testing/snapshots";
import { parameterIds } from "./parameters";
import { defaultState } from "./snapshots";
import { isValidState, isValidTransport } from "./validation";

type Edit = (state: Record<string, any>) => void;

const hits = (count: number) => Array.from({ length: count }, (_, i) => ({ beat: i / 4, availableBeats: 0.25, gain: 1 }));
const peaks = (count: number) => new Array(count).fill(0.5);

describe("isValidState", () =>
{
    test("accepts the default state and a full published one", () =>
    {
        expect(isValidState(defaultState)).toBe(true);
        expect(isValidState(publishedState())).toBe(true);
    });

    const accepted: [string, Edit][] = [
        ["12 hits", (s) => { s.sequence.hits = hits(12); }],
        ["300 source peaks", (s) => { s.sourcePeaks = peaks(300); }],
        ["300 output peaks", (s) => { s.outputPeaks = peaks(300); }],
        ["no peaks and no hits", (s) => { s.sourcePeaks = []; s.outputPeaks = []; s.sequence.hits = []; }],
        ["an extra parameter key", (s) => { s.parameters.future = 3; }],
        ["an extra state key", (s) => { s.somethingNew = "x"; }],
        ["negative peaks and any stage", (s) => { s.sourcePeaks = [-1, 2]; s.stage = 7; }],
        ["out-of-range parameter values", (s) => { s.parameters.tempo = -5; s.parameters.pattern = 9; }],
    ];

    test.each(accepted)("accepts %s", (_, edit) =>
    {
        const state = publishedState() as Record<string, any>;
        edit(state);
        expect(isValidState(state)).toBe(true);
    });

    test.each([null, [], "{\"schema\":1}", 1])("rejects %j", (payload) =>
    {
        expect(isValidState(payload)).toBe(false);
    });

    const rejected: [string, Edit][] = [
        ["13 hits", (s) => { s.sequence.hits = hits(13); }],
        ["301 source peaks", (s) => { s.sourcePeaks = peaks(301); }],
        ["301 output peaks", (s) => { s.outputPeaks = peaks(301); }],
        ["a peak that is not finite", (s) => { s.outputPeaks[10] = Number.NaN; }],
        ["a peak given as a string", (s) => { s.sourcePeaks[0] = "0.5"; }],
        ["peaks that are not an array", (s) => { s.sourcePeaks = { length: 0 }; }],
        ["a missing parameter key", (s) => { delete s.parameters["syncopated.rhythm"]; }],
        ["a parameter given as a string", (s) => { s.parameters.tempo = "140"; }],
        ["an infinite parameter", (s) => { s.parameters.end = Infinity; }],
        ["parameters that are null", (s) => { s.parameters = null; }],
        ["\"1\" as schema", (s) => { s.schema = "1"; }],
        ["schema 2", (s) => { s.schema = 2; }],
        ["a missing schema", (s) => { delete s.schema; }],
        ["ready given as 1", (s) => { s.ready = 1; }],
        ["hostTempo given as 0", (s) => { s.hostTempo = 0; }],
        ["canReveal missing", (s) => { delete s.canReveal; }],
        ["silent given as 0", (s) => { s.silent = 0; }],
        ["bpm given as a string", (s) => { s.bpm = "120"; }],
        ["stage given as null", (s) => { s.stage = null; }],
        ["sourceDuration not finite", (s) => { s.sourceDuration = Number.NaN; }],
        ["meter given as a number", (s) => { s.meter = 4; }],
        ["message missing", (s) => { delete s.message; }],
        ["zero beats", (s) => { s.sequence.beats = 0; }],
        ["zero seconds", (s) => { s.sequence.seconds = 0; }],
        ["negative beats", (s) => { s.sequence.beats = -1; }],
        ["a missing sequence", (s) => { delete s.sequence; }],
        ["hits that are not an array", (s) => { s.sequence.hits = {}; }],
        ["a hit that is null", (s) => { s.sequence.hits[1] = null; }],
        ["a hit without gain", (s) => { delete s.sequence.hits[0].gain; }],
        ["a hit with a string beat", (s) => { s.sequence.hits[2].beat = "1"; }],
    ];

    test.each(rejected)("rejects %s", (_, edit) =>
    {
        const state = publishedState() as Record<string, any>;
        edit(state);
        expect(isValidState(state)).toBe(false);
    });

    test("checks every one of the twenty parameter keys", () =>
    {
        expect(parameterIds).toHaveLength(20);
        for (const id of parameterIds)
        {
            const state = publishedState();
            delete state.parameters[id];
            expect(isValidState(state), id).toBe(false);
        }
    });
});

describe("isValidTransport", () =>
{
    test.each([
        [{ playing: true, progress: 0.5, capture: 0 }, true],
        [{ playing: false, progress: 0, capture: 1, extra: 1 }, true],
        [{ playing: 1, progress: 0, capture: 0 }, false],
        [{ playing: true, progress: "0.5", capture: 0 }, false],
        [{ playing: true, progress: Number.NaN, capture: 0 }, false],
        [{ playing: true, progress: 0 }, false],
        [null, false],
        ["playing", false],
    ])("%j → %s", (payload, valid) =>
    {
        expect(isValidTransport(payload)).toBe(valid);
    });
});
