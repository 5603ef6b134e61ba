import { expect, test } from "vitest";
import { snap } from "./snap";

test.each([
    // value, min, max, step, expected
    [2.5, 1, 10, 1, 3],          // halves go up, grid anchored at min
    [2.49, 1, 10, 1, 2],
    [1.5, 0, 10, 1, 2],
    [300, 40, 240, 1, 240],
    [-7, 0, 100, 1, 0],
    [0.12345, 0, 10, 0.001, 0.123],
    [0.0015, 0, 1, 0.001, 0.002],  // half-way despite a noisy quotient
    [0.1 + 0.2, 0, 1, 0.1, 0.3],   // no floating-point residue
    [7, 1, 16, 2, 7],              // odd grid from min 1
    [8, 1, 16, 2, 9],
    [141.4, 40, 240, 0.5, 141.5],
])("snap(%d) on %d..%d step %d is %d", (value, min, max, step, expected) =>
{
    expect(snap(value, min, max, step)).toBe(expected);
});
