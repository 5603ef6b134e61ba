// What each pattern offers on the page: its knobs, their ranges, texts and
// tooltips, and the rhythm picker of the syncopated pattern.

import type { PatternName } from "../state/parameters";

export const patternTitles: Record<PatternName, string> = {
    straight: "Straight",
    roll: "Roll",
    syncopated: "Syncopated",
};

export interface KnobSpec
{
    id: string;
    label: string;
    min: number;
    max: number;
    step: number;
    initial: number;
    description: string;
    unit?: string;
    fixedText?: (value: number) => string;
}

// 0..3 stands for quarter notes down to thirty-seconds.
export function divisionText(value: number): string
{
    const shift = Math.min(3, Math.max(0, Math.round(value)));
    return `1/${4 << shift}`;
}

const repeatsInitial: Record<PatternName, number> = { straight: 2, roll: 6, syncopated: 3 };
const divisionLabels: Record<PatternName, string> = { straight: "Timing", roll: "Start rate", syncopated: "Grid" };

export function repeatsKnob(pattern: PatternName): KnobSpec
{
    return {
        id: `${pattern}.repeats`,
        label: "Repeats",
        min: 1,
        max: 12,
        step: 1,
        initial: repeatsInitial[pattern],
        description: "Number of copies before the original phrase",
    };
}

export function divisionKnob(pattern: PatternName): KnobSpec
{
    return {
        id: `${pattern}.division`,
        label: divisionLabels[pattern],
        min: 0,
        max: 3,
        step: 1,
        initial: 1,
        description: "Musical spacing, locked to the session tempo",
        fixedText: divisionText,
    };
}

export const accelerationKnob: KnobSpec = {
    id: "roll.acceleration",
    label: "Acceleration",
    min: 0,
    max: 100,
    step: 1,
    initial: 60,
    description: "Bring successive repeats closer together",
    unit: "%",
};

export function buildKnob(pattern: PatternName): KnobSpec
{
    return {
        id: `${pattern}.build`,
        label: "Build",
        min: 0,
        max: 100,
        step: 1,
        initial: 30,
        description: "Start quieter and rise to full volume on the last repeat",
        unit: "%",
    };
}

// Only the straight pattern has room for the large two-column knobs.
export function usesSmallKnobs(pattern: PatternName): boolean
{
    return pattern !== "straight";
}
