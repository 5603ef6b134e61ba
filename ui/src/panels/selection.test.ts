import { describe, expect, it } from "vitest";
import { clampEdge, minimumGap, nearestEdge, selectionFields } from "./selection";

describe("minimum gap", () =>
{
    it.each([
        [0, 0.001],
        [1, 0.01],
        [2, 0.01],
        [4, 0.005],
        [10, 0.002],
    ])("a source of %s s keeps %s apart", (duration, gap) =>
    {
        expect(minimumGap(duration)).toBeCloseTo(gap, 12);
    });
});

describe("moving an edge", () =>
{
    it.each([
        // edge, x, start, end, gap, expected
        ["start", 0.9, 0, 0.25, 0.01, 0.24],
        ["start", -0.3, 0.1, 0.25, 0.01, 0],
        ["start", 0.1, 0, 0.25, 0.01, 0.1],
        ["end", 1.4, 0.1, 0.25, 0.01, 1],
        ["end", 0.05, 0.1, 0.25, 0.01, 0.11],
        ["end", 0.5, 0.25, 0.75, 0.005, 0.5],
    ] as const)("%s to %s (start %s, end %s, gap %s) gives %s", (edge, x, start, end, gap, expected) =>
    {
        expect(clampEdge(edge, x, start, end, gap)).toBeCloseTo(expected, 12);
    });
});

describe("grabbing the nearest edge", () =>
{
    it.each([
        [0.3, 0.25, 0.75, "start"],
        [0.6, 0.25, 0.75, "end"],
        [0.5, 0.25, 0.75, "end"],
        [-1, 0.25, 0.75, "start"],
        [2, 0.25, 0.75, "end"],
        [0.2, 0.2, 0.2, "end"],
    ] as const)("a press at %s with %s..%s takes %s", (x, start, end, edge) =>
    {
        expect(nearestEdge(x, start, end)).toBe(edge);
    });
});

describe("selection fields in seconds", () =>
{
    it("keeps the Out field 20 ms after the start on a 4 s source", () =>
    {
        const f = selectionFields(0.25, 0.5, 4);
        expect(f.in.value).toBeCloseTo(1, 12);
        expect(f.in.max).toBeCloseTo(1.98, 12);
        expect(f.out.min).toBeCloseTo(1.02, 12);
        expect(f.out.max).toBe(4);
    });

    it("collapses to zero without a source", () =>
    {
        const f = selectionFields(0, 0.25, 0);
        expect([f.in.value, f.in.min, f.in.max, f.out.value, f.out.max]).toEqual([0, 0, 0, 0, 0]);
    });
});
