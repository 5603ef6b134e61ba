import type { Command } from "./commands";

// The native side's page-side bridge object, read once when the script starts.
// In an ordinary browser it is absent: commands are then dropped and native
// events never arrive.

interface NativeBackend
{
    emitEvent(eventId: string, payload: unknown): void;
    addEventListener(eventId: string, handler: (payload: unknown) => void): unknown;
    removeEventListener(token: unknown): void;
}

declare global
{
    interface Window
    {
        __JUCE__?: { backend?: NativeBackend };
    }
}

const backend: NativeBackend | undefined = typeof window !== "undefined" ? window.__JUCE__?.backend : undefined;

export const bridgeAvailable: boolean = backend !== undefined;

export const commandEvent = "plinketCommand";

export function sendCommand(command: Command): void
{
    backend?.emitEvent(commandEvent, command);
}

export function subscribeBridgeEvent(eventId: string, handler: (payload: unknown) => void): () => void
{
    if (! backend)
        return () => {};

    const token = backend.addEventListener(eventId, handler);

    if (token === undefined || token === null)
        return () => {};

    return () => backend.removeEventListener(token);
}
