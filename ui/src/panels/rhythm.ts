// The rhythm picker of the syncopated pattern and its step preview.

import type { Sequence } from "../state/snapshots";

export const rhythmId = "syncopated.rhythm";
export const rhythmNames = ["Offbeat A", "Push", "Broken"];

function rhythmIndex(value: number): number
{
    const r = Math.round(value);
    return Number.isFinite(r) ? ((r % 3) + 3) % 3 : 0;
}

export function rhythmName(value: number): string
{
    return rhythmNames[rhythmIndex(value)];
}

export function previousRhythm(value: number): number
{
    return(rhythmIndex(value) + 2) % 3;
}

export function nextRhythm(value: number): number
{
    return(rhythmIndex(value) + 1) % 3;
}

export const previewCellCount = 8;

// Shows where the computed hits fall, not what the parameter asks for, so
// the preview never disagrees with the timeline above it.
export function litPreviewCells(sequence: Sequence): boolean[]
{
    const lit = new Array<boolean>(previewCellCount).fill(false);

    for(const hit of sequence.hits)
    {
        const cell = Math.floor(hit.beat / sequence.beats * previewCellCount);

        if(cell >= 0 && cell < previewCellCount)
            lit[cell] = true;
    }

    return lit;
}
