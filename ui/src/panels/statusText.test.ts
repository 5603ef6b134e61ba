import { describe, expect, it } from "vitest";
import { emptySourceNote, statusText, type StatusInputs } from "./statusText";

const idle: StatusInputs = { message: "", loading: false, stage: 0, sourceDuration: 0, ready: false, trimmed: false, silent: false };

describe("status text", () =>
{
    it.each<[string, Partial<StatusInputs>, string]>([
        ["a message beats loading", { message: "File is too long", loading: true, stage: 1 }, "File is too long"],
        ["loading beats capture", { loading: true, stage: 1, sourceDuration: 1, ready: true }, "Loading your audio…"],
        ["capture beats a ready source", { stage: 1, sourceDuration: 1, ready: true }, "Capturing one second. Keep playback running."],
        ["ready and trimmed", { sourceDuration: 1, ready: true, trimmed: true }, "Long slices are trimmed to fit between hits. No time-stretching."],
        ["ready", { sourceDuration: 1, ready: true }, "Ready when you are. Listen, then drag into your session."],
        ["a silent word, also when trimmed", { sourceDuration: 1, ready: true, trimmed: true, silent: true }, "The selected word is silent. Move In and Out onto the phrase."],
        ["a message beats a silent word", { message: "Saved to Music/ZOLV Plinket", sourceDuration: 1, ready: true, silent: true }, "Saved to Music/ZOLV Plinket"],
        ["capture beats a silent word", { stage: 1, sourceDuration: 1, ready: true, silent: true }, "Capturing one second. Keep playback running."],
        ["source but stale render", { sourceDuration: 1, trimmed: true }, "Updating the lead-in…"],
        ["a stale render is updating, whatever the last word was", { sourceDuration: 1, silent: true }, "Updating the lead-in…"],
        ["nothing yet", {}, "Stop and restart playback at your phrase, or load an audio file."],
        ["ready without a source is still nothing", { ready: true }, "Stop and restart playback at your phrase, or load an audio file."],
    ])("%s", (_, change, text) =>
    {
        expect(statusText({ ...idle, ...change })).toBe(text);
    });
});

describe("empty source note", () =>
{
    it.each([
        [false, 0, 0, "Ready to capture", "Play your DAW or load a file"],
        [false, 1, 0.4, "Capturing… 40%", "Keep playback running for 1 second"],
        [false, 1, 0.996, "Capturing… 100%", "Keep playback running for 1 second"],
        [true, 1, 0.4, "Loading your audio…", "Keep playback running for 1 second"],
        [true, 0, 0, "Loading your audio…", "Play your DAW or load a file"],
    ])("loading %s, stage %s, capture %s", (loading, stage, capture, main, small) =>
    {
        expect(emptySourceNote(loading, stage, capture)).toEqual({ main, small });
    });
});
