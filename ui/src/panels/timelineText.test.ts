import { describe, expect, it } from "vitest";
import { clipCaption, divisionCount, rulerLabel, rulerLabels, sampleRateText, secondsText } from "./timelineText";

describe("ruler", () =>
{
    it.each([
        [0, "0"],
        [0.5, "−1/2"],
        [0.5009, "−1/2"],
        [0.25, "−1/4"],
        [0.2495, "−1/4"],
        [1, "−1"],
        [1.5, "−1.5"],
        [0.75, "−0.75"],
        [1 / 3, "−0.33"],
        [1.125, "−1.13"],
        [3.375, "−3.38"],
        [0.125, "−0.13"],
        [2.8125, "−2.81"],
        [12, "−12"],
    ])("labels %s beats as %s", (beats, text) =>
    {
        expect(rulerLabel(beats)).toBe(text);
    });

    it("writes the minus as U+2212, not a hyphen", () =>
    {
        expect(rulerLabel(1).codePointAt(0)).toBe(0x2212);
        expect(rulerLabel(0.5)).not.toContain("-");
    });

    it.each([
        [0.25, 2],
        [1, 2],
        [1.2, 3],
        [2, 4],
        [4.5, 8],
        [24, 8],
    ])("%s beats divide into %s", (beats, d) =>
    {
        expect(divisionCount(beats)).toBe(d);
    });

    it.each([
        [1, ["−1", "−1/2", "0"]],
        [2, ["−2", "−1.5", "−1", "−1/2", "0"]],
        [4.5, ["−4.5", "−3.94", "−3.38", "−2.81", "−2.25", "−1.69", "−1.13", "−0.56", "0"]],
        [0.25, ["−1/4", "−0.13", "0"]],
    ])("%s beats read from left to right", (beats, texts) =>
    {
        const labels = rulerLabels(beats);
        expect(labels.map((l) => l.text)).toEqual(texts);
        expect(labels[0].position).toBe(0);
        expect(labels[labels.length - 1].position).toBe(1);
    });
});

describe("clip captions", () =>
{
    it.each([
        [0, 1, "Repeat 1"],
        [3, 4, "Repeat 4"],
        [0, 5, "1"],
        [5, 6, "6"],
        [0, 7, ""],
        [11, 12, ""],
    ])("clip %s of %s reads '%s'", (index, count, text) =>
    {
        expect(clipCaption(index, count)).toBe(text);
    });
});

describe("meta line", () =>
{
    it.each([
        [44100, "44.1 kHz · 24-bit WAV"],
        [48000, "48 kHz · 24-bit WAV"],
        [88200, "88.2 kHz · 24-bit WAV"],
        [96000, "96 kHz · 24-bit WAV"],
        [22050, "22.1 kHz · 24-bit WAV"],
    ])("%s Hz reads %s", (rate, text) =>
    {
        expect(sampleRateText(rate)).toBe(text);
    });

    it("gives the lead-in length with two decimals", () =>
    {
        expect(secondsText(60 / 140 * 4)).toBe("1.71 s");
        expect(secondsText(2)).toBe("2.00 s");
    });
});
