import { act, render } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { loadPage } from "../testing/loadPage";
import { publishedState } from "../testing/snapshots";

describe("state snapshots", () =>
{
    test("an accepted snapshot is installed as received and an invalid one is dropped", async () =>
    {
        const { store } = await loadPage(true);
        const calls: number[] = [];
        store.subscribeState(() => calls.push(1));

        const first = publishedState({ sourceName: "first" });
        store.acceptState(first);
        expect(store.getState()).toBe(first);

        store.acceptState({ ...publishedState(), schema: "1" });
        store.acceptState(publishedState({ ready: 1 as unknown as boolean }));
        expect(store.getState()).toBe(first);
        expect(calls).toHaveLength(1);
    });

    test("views render again only when another state object is installed", async () =>
    {
        const { store } = await loadPage(true);
        let renders = 0;
        function Probe()
        {
            renders++;
            return <span>{store.useAppState().sourceName}</span>;
        }

        const view = render(<Probe />);
        expect(renders).toBe(1);
        act(() => store.acceptState({ bad: true }));
        expect(renders).toBe(1);
        act(() => store.acceptState(publishedState({ sourceName: "kick.wav" })));
        expect(renders).toBe(2);
        expect(view.container.textContent).toBe("kick.wav");
    });
});

describe("transport", () =>
{
    test("repeats are dropped; a change in any one field installs a new object", async () =>
    {
        const { store } = await loadPage(true);
        let renders = 0;
        function Probe()
        {
            renders++;
            const transport = store.useTransport();
            return <span>{`${transport.playing} ${transport.progress} ${transport.capture}`}</span>;
        }

        const view = render(<Probe />);
        const initial = store.getTransport();

        act(() => store.acceptTransport({ playing: false, progress: 0, capture: 0 }));
        expect(store.getTransport()).toBe(initial);
        expect(renders).toBe(1);

        act(() => store.acceptTransport({ playing: false, progress: 0.25, capture: 0, junk: 1 }));
        expect(renders).toBe(2);
        expect(store.getTransport()).toEqual({ playing: false, progress: 0.25, capture: 0 });

        const installed = store.getTransport();
        act(() => store.acceptTransport({ playing: false, progress: 0.25, capture: 0 }));
        expect(store.getTransport()).toBe(installed);

        act(() => store.acceptTransport({ playing: true, progress: 0.25, capture: 0 }));
        act(() => store.acceptTransport({ playing: true, progress: 0.25, capture: 0.5 }));
        act(() => store.acceptTransport({ playing: "yes", progress: 0.25, capture: 0.5 }));
        expect(renders).toBe(4);
        expect(view.container.textContent).toBe("true 0.25 0.5");
    });

    test("state and transport notify their own subscribers only", async () =>
    {
        const { store } = await loadPage(true);
        const heard: string[] = [];
        store.subscribeState(() => heard.push("state"));
        const stop = store.subscribeTransport(() => heard.push("transport"));

        store.acceptTransport({ playing: true, progress: 0, capture: 0 });
        store.acceptState(publishedState());
        stop();
        store.acceptTransport({ playing: false, progress: 0, capture: 0 });
        expect(heard).toEqual(["transport", "state"]);
    });
});

describe("setParameter", () =>
{
    test("changes the page's copy at once and sends one set command", async () =>
    {
        const { store, native } = await loadPage(true);
        const published = publishedState();
        store.acceptState(published);

        store.setParameter("roll.repeats", 9);

        const changed = store.getState();
        expect(changed).not.toBe(published);
        expect(changed.parameters).not.toBe(published.parameters);
        expect(changed.parameters["roll.repeats"]).toBe(9);
        expect(published.parameters["roll.repeats"]).toBe(6);
        expect(changed.sourceName).toBe(published.sourceName);
        expect(native.sent).toEqual([{ type: "set", id: "roll.repeats", value: 9 }]);
    });

    test.each([Number.NaN, Infinity, -Infinity, "5", null])("ignores %s", async (value) =>
    {
        const { store, native } = await loadPage(true);
        const before = store.getState();
        store.setParameter("tempo", value as number);
        expect(store.getState()).toBe(before);
        expect(native.sent).toEqual([]);
    });

    test("without a bridge the value still changes and nothing is sent", async () =>
    {
        const { store, bridge, native } = await loadPage(false);
        expect(bridge.bridgeAvailable).toBe(false);
        store.setParameter("tempo", 96);
        expect(store.getState().parameters.tempo).toBe(96);
        expect(native.sent).toEqual([]);
    });
});

describe("connectBridge", () =>
{
    test("subscribes to state and transport, then sends ready", async () =>
    {
        const { store, connectBridge, native } = await loadPage(true);
        connectBridge();
        expect(native.sent).toEqual([{ type: "ready" }]);

        const snapshot = publishedState({ message: "Saved" });
        native.emit("plinketState", snapshot);
        native.emit("plinketTransport", { playing: true, progress: 0.5, capture: 0 });
        expect(store.getState()).toBe(snapshot);
        expect(store.getTransport().playing).toBe(true);
    });

    test("blur and pagehide send endAll", async () =>
    {
        const { connectBridge, native } = await loadPage(true);
        connectBridge();
        window.dispatchEvent(new Event("blur"));
        window.dispatchEvent(new Event("pagehide"));
        expect(native.sent.slice(1)).toEqual([{ type: "endAll" }, { type: "endAll" }]);
    });

    test("without a bridge nothing is sent, not even ready", async () =>
    {
        const { store, connectBridge, native } = await loadPage(false);
        connectBridge();
        window.dispatchEvent(new Event("blur"));
        expect(native.sent).toEqual([]);
        expect(store.getState().sourceDuration).toBe(0);
        expect(store.getState().ready).toBe(false);
    });

    test("subscribeBridgeEvent returns a function that ends the subscription", async () =>
    {
        const { bridge, native } = await loadPage(true);
        const heard: unknown[] = [];
        const stop = bridge.subscribeBridgeEvent("plinketDragHover", (payload) => heard.push(payload));
        native.emit("plinketDragHover", { zone: 0, hover: true });
        stop();
        native.emit("plinketDragHover", { zone: 0, hover: false });
        expect(heard).toEqual([{ zone: 0, hover: true }]);
        expect(native.listenerCount("plinketDragHover")).toBe(0);
    });
});
