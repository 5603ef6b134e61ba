import { describe, expect, it } from "vitest";
import { divisionKnob, divisionText } from "./patternControls";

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
