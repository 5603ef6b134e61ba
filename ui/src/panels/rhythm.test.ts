import { describe, expect, it } from "vitest";
import { litPreviewCells, nextRhythm, previousRhythm, rhythmName } from "./rhythm";

describe("rhythm picker", () =>
{
    it.each([
        [0, 2, 1, "Offbeat A"],
        [1, 0, 2, "Push"],
        [2, 1, 0, "Broken"],
    ])("from %s: previous %s, next %s", (r, previous, next, name) =>
    {
        expect(previousRhythm(r)).toBe(previous);
        expect(nextRhythm(r)).toBe(next);
        expect(rhythmName(r)).toBe(name);
    });
});

describe("rhythm preview", () =>
{
    const hit = (beat: number) => ({ beat, availableBeats: 0.25, gain: 1 });
    const lit = (cells: boolean[]) => cells.flatMap((on, u) => (on ? [u] : []));

    it.each([
        ["no hits", 1, [], []],
        ["offbeats of two beats", 2, [0.5, 1, 1.5], [2, 4, 6]],
        ["two hits in one cell", 2, [0, 0.2], [0]],
        ["a hit just short of the end", 2, [1.99], [7]],
        ["hits outside the lead-in are ignored", 2, [-0.1, 2], []],
    ])("%s", (_, beats, beatsOfHits, cells) =>
    {
        expect(lit(litPreviewCells({ beats, seconds: 1, hits: beatsOfHits.map(hit) }))).toEqual(cells);
    });
});
