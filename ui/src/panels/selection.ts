// Selection of the word inside the source recording. `start` and `end` are
// fractions of the source; the page shows and edits them in seconds.

export type Edge = "start" | "end";

// The smaller of 1% of the source and 20 ms, as a fraction of the source.
// The native side keeps the same gap, so the page never asks for less.
export function minimumGap(duration: number): number
{
    return duration !== 0 ? Math.min(0.01, 0.02 / duration) : 0.001;
}

export function clampEdge(edge: Edge, x: number, start: number, end: number, gap: number): number
{
    return edge === "start" ? Math.max(0, Math.min(end - gap, x))
                            : Math.min(1, Math.max(start + gap, x));
}

// A press exactly between the edges takes the end edge.
export function nearestEdge(x: number, start: number, end: number): Edge
{
    return Math.abs(x - start) < Math.abs(x - end) ? "start" : "end";
}

export interface SecondsField
{
    value: number;
    min: number;
    max: number;
}

export function selectionFields(start: number, end: number, duration: number): { in: SecondsField; out: SecondsField }
{
    const gap = minimumGap(duration);

    return {
        in: { value: start * duration, min: 0, max: Math.max(0, (end - gap) * duration) },
        out: { value: end * duration, min: (start + gap) * duration, max: duration },
    };
}
