// Parameter ids and defaults as the native side defines them. A per-pattern
// id is the pattern name, a dot and the control name ("straight.repeats").

export const patternNames = ["straight", "roll", "syncopated"] as const;

export type PatternName = (typeof patternNames)[number];

export const patternControlNames = ["repeats", "division", "build", "acceleration", "rhythm"] as const;

export type PatternControlName = (typeof patternControlNames)[number];

export function patternParameterId(pattern: PatternName, control: PatternControlName): string
{
    return `${pattern}.${control}`;
}

export const defaultParameters: Readonly<Record<string, number>> = Object.freeze({
    pattern: 0,
    loop: 0,
    tempo: 140,
    start: 0,
    end: 0.25,
    "straight.repeats": 2,
    "roll.repeats": 6,
    "syncopated.repeats": 3,
    "straight.division": 1,
    "roll.division": 1,
    "syncopated.division": 1,
    "straight.build": 30,
    "roll.build": 30,
    "syncopated.build": 30,
    "straight.acceleration": 60,
    "roll.acceleration": 60,
    "syncopated.acceleration": 60,
    "straight.rhythm": 0,
    "roll.rhythm": 0,
    "syncopated.rhythm": 0,
});

export const parameterIds: readonly string[] = Object.keys(defaultParameters);

// The pattern a `pattern` value names; out-of-range values fall to the nearest end.
export function currentPatternName(patternValue: number): PatternName
{
    const index = Math.min(2, Math.max(0, Math.round(Number.isFinite(patternValue) ? patternValue : 0)));
    return patternNames[index];
}
