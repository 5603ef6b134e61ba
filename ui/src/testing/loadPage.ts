import { vi } from "vitest";
import type { Command } from "../state/commands";

// Loads the store and bridge modules afresh, with or without a fake native
// bridge, the way the page's script meets them when it starts: the bridge is
// read once, at load. Every test thus starts from a fresh store.

export interface FakeNative
{
    sent: Command[];
    emit(eventId: string, payload: unknown): void;
    listenerCount(eventId: string): number;
}

export async function loadPage(withBridge: boolean)
{
    vi.resetModules();
    const listeners = new Map<number, { eventId: string; handler: (payload: unknown) => void }>();
    let nextToken = 1;
    const native: FakeNative = {
        sent: [],
        emit(eventId, payload)
        {
            for (const entry of [...listeners.values()])
                if (entry.eventId === eventId)
                    entry.handler(payload);
        },
        listenerCount(eventId)
        {
            return [...listeners.values()].filter((entry) => entry.eventId === eventId).length;
        },
    };

    if (withBridge)
    {
        window.__JUCE__ = {
            backend: {
                emitEvent(eventId, payload)
                {
                    if (eventId === "plinketCommand")
                        native.sent.push(JSON.parse(JSON.stringify(payload)));
                },
                addEventListener(eventId, handler)
                {
                    listeners.set(nextToken, { eventId, handler });
                    return nextToken++;
                },
                removeEventListener(token)
                {
                    listeners.delete(token as number);
                },
            },
        };
    }
    else
    {
        delete window.__JUCE__;
    }

    const store = await import("../state/store");
    const bridge = await import("../state/bridge");
    const { connectBridge } = await import("../state/connectBridge");
    const { useDragZone } = await import("../state/useDragZone");
    delete window.__JUCE__;

    return { store, bridge, connectBridge, useDragZone, native };
}
