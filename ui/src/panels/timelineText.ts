// Numbers and texts of the lead-in timeline, worked out from the sequence
// that the native side computed.

const minus = "\u2212";

// Rounds to two decimals with ties away from zero; the detour through
// toPrecision sheds binary noise so 1.125 or 3.375 count as the ties they are.
function roundTwoDecimals(b: number): number
{
    const scaled = Number((Math.abs(b) * 100).toPrecision(12));
    return Math.sign(b) * Math.floor(scaled + 0.5) / 100;
}

// Beats before the selection start, written as a negative distance.
export function rulerLabel(b: number): string
{
    if(b === 0)
        return "0";

    if(Math.abs(b - 0.5) <= 0.001)
        return minus + "1/2";

    if(Math.abs(b - 0.25) <= 0.001)
        return minus + "1/4";

    return minus + String(Math.abs(roundTwoDecimals(b)));
}

export function divisionCount(beats: number): number
{
    return Math.min(8, Math.max(2, Math.ceil(2 * beats)));
}

// Label i sits at i/d of the track's width.
export function rulerLabels(beats: number): { position: number; text: string }[]
{
    const d = divisionCount(beats);
    return Array.from({ length: d + 1 }, (_, i) => ({ position: i / d, text: rulerLabel(beats * (1 - i / d)) }));
}

// Captions shrink as clips get narrower, and vanish when there are too many.
export function clipCaption(index: number, hitCount: number): string
{
    if(hitCount <= 4)
        return `Repeat ${index + 1}`;

    return hitCount <= 6 ? String(index + 1) : "";
}

export function sampleRateText(sampleRate: number): string
{
    const khz = sampleRate / 1000;
    return `${sampleRate % 1000 === 0 ? String(khz) : khz.toFixed(1)} kHz · 24-bit WAV`;
}

export function secondsText(seconds: number): string
{
    return `${seconds.toFixed(2)} s`;
}
