import { parameterIds } from "./parameters";
import { maxHits, maxPeaks, type AppState, type Transport } from "./snapshots";

// Payloads come from outside the page: every field the page reads is checked
// for its type here, and a payload that fails any check is dropped whole.

type Fields = Record<string, unknown>;

function isObject(value: unknown): value is Fields
{
    return typeof value === "object" && value !== null;
}

function isFiniteNumber(value: unknown): value is number
{
    return typeof value === "number" && Number.isFinite(value);
}

function isPeakArray(value: unknown): boolean
{
    return Array.isArray(value) && value.length <= maxPeaks && value.every(isFiniteNumber);
}

function isHit(value: unknown): boolean
{
    return isObject(value)
        && isFiniteNumber(value.beat)
        && isFiniteNumber(value.availableBeats)
        && isFiniteNumber(value.gain);
}

function isSequence(value: unknown): boolean
{
    return isObject(value)
        && isFiniteNumber(value.beats) && value.beats > 0
        && isFiniteNumber(value.seconds) && value.seconds > 0
        && Array.isArray(value.hits) && value.hits.length <= maxHits
        && value.hits.every(isHit);
}

const numberKeys = ["bpm", "sampleRate", "sourceDuration", "stage"];
const stringKeys = ["meter", "sourceName", "message"];
const booleanKeys = ["hostTempo", "hostTransport", "ready", "loading", "trimmed", "sourcePreview", "canReveal", "silent"];

export function isValidState(payload: unknown): payload is AppState
{
    if (! isObject(payload) || payload.schema !== 1)
        return false;

    const parameters = payload.parameters;

    return isObject(parameters)
        && parameterIds.every((id) => isFiniteNumber(parameters[id]))
        && numberKeys.every((key) => isFiniteNumber(payload[key]))
        && stringKeys.every((key) => typeof payload[key] === "string")
        && booleanKeys.every((key) => typeof payload[key] === "boolean")
        && isPeakArray(payload.sourcePeaks)
        && isPeakArray(payload.outputPeaks)
        && isSequence(payload.sequence);
}

export function isValidTransport(payload: unknown): payload is Transport
{
    return isObject(payload)
        && typeof payload.playing === "boolean"
        && isFiniteNumber(payload.progress)
        && isFiniteNumber(payload.capture);
}
