import { describe, expect, it } from "vitest";
import { divisionKnob, divisionText, patternFromValue } from "./patternControls";

describe("division text", () =>
{
    it.each([
        [0, "1/4"],
        [1, "1/8"],
        [2, "1/16"],
        [3, "1/32"],
        [7, "1/32"],
        [-1, "1/4"],
    ])("%s shows %s", (value, text) =>
    {
        expect(divisionText(value)).toBe(text);
        expect(divisionKnob("roll").fixedText?.(value)).toBe(text);
    });
});

describe("current pattern", () =>
{
    it.each([
        [0, "straight"],
        [1, "roll"],
        [2, "syncopated"],
        [-1, "straight"],
        [5, "syncopated"],
    ])("pattern %s shows %s", (value, name) =>
    {
        expect(patternFromValue(value)).toBe(name);
    });
});
