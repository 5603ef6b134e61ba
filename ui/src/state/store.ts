import { useSyncExternalStore } from "react";
import { sendCommand } from "./bridge";
import { defaultState, defaultTransport, type AppState, type Transport } from "./snapshots";
import { isValidState, isValidTransport } from "./validation";

// The page's only copy of the native state and transport. Snapshots are never
// changed in place: each change installs a new object, so views can tell a
// change by identity.

type Listener = () => void;

let currentState: AppState = defaultState;
let currentTransport: Transport = defaultTransport;
const stateListeners = new Set<Listener>();
const transportListeners = new Set<Listener>();

function notify(listeners: Set<Listener>): void
{
    for (const listener of [...listeners])
        listener();
}

export function getState(): AppState
{
    return currentState;
}

export function getTransport(): Transport
{
    return currentTransport;
}

export function subscribeState(listener: Listener): () => void
{
    stateListeners.add(listener);
    return () => { stateListeners.delete(listener); };
}

export function subscribeTransport(listener: Listener): () => void
{
    transportListeners.add(listener);
    return () => { transportListeners.delete(listener); };
}

export function acceptState(payload: unknown): void
{
    if (! isValidState(payload))
        return;

    currentState = payload;
    notify(stateListeners);
}

// The native side sends the transport at every tick whether or not it
// changed; repeats are dropped here so an idle transport renders nothing.
export function acceptTransport(payload: unknown): void
{
    if (! isValidTransport(payload))
        return;

    const { playing, progress, capture } = payload;

    if (playing === currentTransport.playing && progress === currentTransport.progress && capture === currentTransport.capture)
        return;

    currentTransport = { playing, progress, capture };
    notify(transportListeners);
}

// Changes the page's copy at once and asks the native side for the same
// value; the next snapshot from the native side has the final word.
export function setParameter(id: string, value: number): void
{
    if (typeof value !== "number" || ! Number.isFinite(value))
        return;

    acceptState({ ...currentState, parameters: { ...currentState.parameters, [id]: value } });
    sendCommand({ type: "set", id, value });
}

export function useAppState(): AppState
{
    return useSyncExternalStore(subscribeState, getState);
}

export function useTransport(): Transport
{
    return useSyncExternalStore(subscribeTransport, getTransport);
}

/** One field of the transport: the component renders again only when that
    field changes, not at every step of the play head. */
export function useTransportField<K extends keyof Transport>(field: K): Transport[K]
{
    return useSyncExternalStore(subscribeTransport, () => currentTransport[field]);
}
