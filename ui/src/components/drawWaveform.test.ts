import { describe, expect, test } from "vitest";
import { activeBarColour, dimBarColour, drawWaveform, type BarContext, type WaveformInput, type WaveformSurface } from "./drawWaveform";

interface Bar { x: number; top: number; bottom: number; colour: string; width: number; cap: string }

// A 2D context that records what is drawn, in drawing units.
function recordingContext()
{
    const bars: Bar[] = [];
    const calls: string[] = [];
    let from = { x: 0, y: 0 };
    let to = { x: 0, y: 0 };
    const context = {
        lineWidth: 1,
        lineCap: "butt",
        strokeStyle: "#000",
        transform: [] as number[],
        setTransform(...values: number[]) { this.transform = values; calls.push("setTransform"); },
        clearRect() { calls.push("clearRect"); },
        beginPath() {},
        moveTo(x: number, y: number) { from = { x, y }; },
        lineTo(x: number, y: number) { to = { x, y }; },
        stroke()
        {
            expect(to.x).toBe(from.x);
            bars.push({ x: from.x, top: from.y, bottom: to.y, colour: String(this.strokeStyle), width: this.lineWidth, cap: String(this.lineCap) });
        },
    };
    return { context: context as unknown as BarContext & { transform: number[] }, bars, calls };
}

function draw(surface: Partial<WaveformSurface>, input: Partial<WaveformInput>)
{
    const canvas = { width: 300, height: 150 };
    const recorder = recordingContext();
    drawWaveform(canvas, recorder.context, { width: 200, height: 100, ratio: 1, rem: 1, ...surface },
        { peaks: [], start: 0, end: 1, dim: false, ...input });
    return { canvas, ...recorder };
}

const ramp = (count: number) => Array.from({ length: count }, (_, i) => i / count);

describe("drawWaveform", () =>
{
    test.each([
        // peaks, width in rem, rem, bars
        [300, 131, 1, 50],
        [300, 131, 1.5, 50],
        [3, 600, 1, 3],
        [300, 2, 1, 1],
        [7, 18.3, 1, 7],
        [300, 680, 1, 261],
    ])("%d peaks on %d rem at %d px per rem draw %d bars", (count, widthRem, rem, bars) =>
    {
        const drawn = draw({ width: widthRem * rem, rem }, { peaks: ramp(count) });
        expect(drawn.bars).toHaveLength(bars);
    });

    test("bars stand evenly from 2 rem inside one edge to 2 rem inside the other", () =>
    {
        const { bars } = draw({ width: 600, rem: 1.5 }, { peaks: [0.1, 0.2, 0.3] });
        expect(bars.map((bar) => bar.x)).toEqual([3, 300, 597]);
    });

    test("the loudest bar reaches 0.43 of the height each way; a bar takes its loudest peak", () =>
    {
        const peaks = [0, 0.2, 0.9, 0.1, 0.45, 0.3];
        const { bars } = draw({ width: 7.8, height: 100 }, { peaks });
        // 7.8 px at 1 px per rem allows 3 bars, each over two peaks.
        expect(bars).toHaveLength(3);
        expect(bars[0].top).toBeCloseTo(50 - (0.2 * 45) / 0.9);
        expect(bars[1].top).toBeCloseTo(50 - 43);
        expect(bars[1].bottom).toBeCloseTo(50 + 43);
        expect(bars[2].bottom).toBeCloseTo(50 + (0.45 * 45) / 0.9);
    });

    test("all peaks 0 give short capsules of half-height 0.35 rem, 1.7 rem wide with round caps", () =>
    {
        const { bars } = draw({ width: 400, height: 80, rem: 1.5 }, { peaks: new Array(300).fill(0) });
        expect(bars).toHaveLength(102);
        for (const bar of bars)
        {
            expect(bar.bottom - bar.top).toBeCloseTo(2 * 0.35 * 1.5);
            expect(bar.width).toBeCloseTo(1.7 * 1.5);
            expect(bar.cap).toBe("round");
        }
    });

    test.each([
        ["bars at 0.25 and 0.5 of a 0.25–0.5 selection gold, the others grey", { start: 0.25, end: 0.5, dim: false }, [dimBarColour, activeBarColour, activeBarColour, dimBarColour, dimBarColour]],
        ["dim paints every bar grey", { start: 0, end: 1, dim: true }, new Array(5).fill(dimBarColour)],
        ["the full range paints every bar gold", { start: 0, end: 1, dim: false }, new Array(5).fill(activeBarColour)],
    ])("%s", (_, selection, colours) =>
    {
        const { bars } = draw({ width: 500 }, { peaks: [1, 2, 3, 4, 5], ...selection });
        expect(bars.map((bar) => bar.colour)).toEqual(colours);
    });

    test("the backing store follows the device pixel ratio and drawing stays in CSS pixels", () =>
    {
        const { canvas, context } = draw({ width: 131.3, height: 40, ratio: 2 }, { peaks: [1] });
        expect(canvas).toEqual({ width: 263, height: 80 });
        expect(context.transform).toEqual([263 / 131.3, 0, 0, 2, 0, 0]);
    });

    test("empty peaks clear the canvas and draw nothing", () =>
    {
        const { bars, calls } = draw({}, { peaks: [] });
        expect(calls).toEqual(["setTransform", "clearRect"]);
        expect(bars).toEqual([]);
    });

    test.each([[0, 100], [100, 0], [-4, 100]])("a box of %d × %d is left as it was", (width, height) =>
    {
        const { canvas, calls } = draw({ width, height }, { peaks: [1, 2] });
        expect(canvas).toEqual({ width: 300, height: 150 });
        expect(calls).toEqual([]);
    });
});
