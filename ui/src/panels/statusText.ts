// Texts of the source side that depend only on the published state.

export interface StatusInputs
{
    message: string;
    loading: boolean;
    stage: number;
    sourceDuration: number;
    ready: boolean;
    trimmed: boolean;
    silent: boolean;
}

export const capturingStage = 1;

// A native message always wins: it is the only way failures reach the user.
export function statusText(s: StatusInputs): string
{
    if(s.message !== "")
        return s.message;

    if(s.loading)
        return "Loading your audio…";

    if(s.stage === capturingStage)
        return "Capturing one second. Keep playback running.";

    if(s.sourceDuration !== 0)
    {
        if(! s.ready)
            return "Updating the lead-in…";

        if(s.silent)
            return "The selected word is silent. Move In and Out onto the phrase.";

        return s.trimmed ? "Long slices are trimmed to fit between hits. No time-stretching."
                         : "Ready when you are. Listen, then drag into your session.";
    }

    return "Stop and restart playback at your phrase, or load an audio file.";
}

// The two lines shown over the source waveform while there is no source.
export function emptySourceNote(loading: boolean, stage: number, capture: number): { main: string; small: string }
{
    const capturing = stage === capturingStage;
    const main = loading ? "Loading your audio…"
               : capturing ? `Capturing… ${Math.round(capture * 100)}%`
               : "Ready to capture";

    return { main, small: capturing ? "Keep playback running for 1 second" : "Play your DAW or load a file" };
}

export const defaultSourceName = "One second. Endless possibilities.";
