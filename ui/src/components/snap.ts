export function clamp(value: number, min: number, max: number): number
{
    return Math.min(max, Math.max(min, value));
}

function roundTo(value: number, places: number): number
{
    const scale = 10 ** places;
    return Math.round(value * scale) / scale;
}

// Snaps to the grid origin + k × step (halves go up), sheds floating-point
// noise and clamps to the range. The grid starts at the range's minimum unless
// another origin is given. The step count itself is rounded to 9 places first,
// so that a value typed exactly half-way (0.0015 on a 0.001 grid) is not pulled
// down by a quotient such as 1.4999999999999998.
export function snap(value: number, min: number, max: number, step: number, origin = min): number
{
    if (! (step > 0))
        return clamp(value, min, max);

    const steps = Math.round(roundTo((value - origin) / step, 9));
    return clamp(roundTo(origin + steps * step, 10), min, max);
}

export function formatFixed(value: number, decimals: number): string
{
    return value.toFixed(decimals);
}
