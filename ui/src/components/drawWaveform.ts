// Draws peak levels as a row of vertical bars centred on the middle line.
// Kept apart from the component so that the bar maths can be checked on a
// recording context.

export const activeBarColour = "#f4b06b";
export const dimBarColour = "#88857f";

export interface WaveformInput
{
    peaks: readonly number[];
    start: number;
    end: number;
    dim: boolean;
}

export interface WaveformSurface
{
    width: number;   // box size in CSS pixels
    height: number;
    ratio: number;   // device pixel ratio
    rem: number;     // root font size in CSS pixels
}

export type BarContext = Pick<CanvasRenderingContext2D,
    "setTransform" | "clearRect" | "beginPath" | "moveTo" | "lineTo" | "stroke" | "lineWidth" | "lineCap" | "strokeStyle">;

export function drawWaveform(canvas: { width: number; height: number }, context: BarContext, surface: WaveformSurface, input: WaveformInput): void
{
    const { width: W, height: H, rem: R } = surface;

    if (! (W > 0) || ! (H > 0))
        return;

    const ratio = surface.ratio > 0 ? surface.ratio : 1;
    canvas.width = Math.ceil(W * ratio);
    canvas.height = Math.ceil(H * ratio);
    context.setTransform(canvas.width / W, 0, 0, canvas.height / H, 0, 0);
    context.clearRect(0, 0, W, H);

    const { peaks, start, end, dim } = input;
    const count = peaks.length;

    if (count === 0)
        return;

    context.lineWidth = 1.7 * R;
    context.lineCap = "round";

    const top = Math.max(0.01, ...peaks);
    const bars = Math.min(count, Math.max(1, Math.floor(W / (2.6 * R))));

    for (let i = 0; i < bars; ++i)
    {
        const pos = i / Math.max(1, bars - 1);
        const first = Math.floor((i / bars) * count);
        const last = Math.ceil(((i + 1) / bars) * count);
        let v = -Infinity;

        for (let p = first; p < last; ++p)
            v = Math.max(v, peaks[p]);

        const half = Math.max(0.35 * R, Math.min(0.43 * H, (v * 0.45 * H) / top));
        const x = 2 * R + pos * (W - 4 * R);

        context.strokeStyle = ! dim && start <= pos && pos <= end ? activeBarColour : dimBarColour;
        context.beginPath();
        context.moveTo(x, H / 2 - half);
        context.lineTo(x, H / 2 + half);
        context.stroke();
    }
}
