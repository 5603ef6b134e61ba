#pragma once

// The plug-in's parameters as a host lists them: id, display name, range and
// default, shared by the tests of every format.

struct ParameterRow
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
};

/** The twenty parameters, in the order every host sees them. */
inline const ParameterRow parameterTable[] = {
    { "pattern", "Pattern", 0, 2, 0 },
    { "loop", "Loop", 0, 1, 0 },
    { "tempo", "Fallback tempo", 40, 240, 140 },
    { "start", "Selection start", 0, 0.9999f, 0 },
    { "end", "Selection end", 0.0001f, 1, 0.25f },
    { "straight.repeats", "straight repeats", 1, 12, 2 },
    { "straight.division", "straight timing", 0, 3, 1 },
    { "straight.build", "straight build", 0, 100, 30 },
    { "straight.acceleration", "straight acceleration", 0, 100, 60 },
    { "straight.rhythm", "straight rhythm", 0, 2, 0 },
    { "roll.repeats", "roll repeats", 1, 12, 6 },
    { "roll.division", "roll timing", 0, 3, 1 },
    { "roll.build", "roll build", 0, 100, 30 },
    { "roll.acceleration", "roll acceleration", 0, 100, 60 },
    { "roll.rhythm", "roll rhythm", 0, 2, 0 },
    { "syncopated.repeats", "syncopated repeats", 1, 12, 3 },
    { "syncopated.division", "syncopated timing", 0, 3, 1 },
    { "syncopated.build", "syncopated build", 0, 100, 30 },
    { "syncopated.acceleration", "syncopated acceleration", 0, 100, 60 },
    { "syncopated.rhythm", "syncopated rhythm", 0, 2, 0 },
};
