import { act, fireEvent, render } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { FakeResizeObserver } from "../testing/browserShims";
import { loadPage } from "../testing/loadPage";

async function renderZone(options: { enabled: boolean; zone?: number; bridge?: boolean; className?: string })
{
    const page = await loadPage(options.bridge ?? true);
    const { useDragZone } = page;

    function Zone({ enabled, className }: { enabled: boolean; className?: string })
    {
        const zone = useDragZone(enabled, options.zone ?? 0);
        return (
            <button
                ref={zone.ref}
                className={className}
                data-testid="zone"
                onPointerDown={zone.onPointerDown}
                onPointerMove={zone.onPointerMove}
                onPointerUp={zone.onPointerUp}
                onPointerCancel={zone.onPointerCancel}
                onClick={zone.onClick}
            />
        );
    }

    const view = render(<Zone enabled={options.enabled} className={options.className} />);
    const element = view.getByTestId("zone");
    element.getBoundingClientRect = () => ({ x: 10.5, y: 20, width: 82, height: 60 }) as DOMRect;
    page.native.sent.length = 0;
    const rerender = (enabled: boolean, className?: string) => view.rerender(<Zone enabled={enabled} className={className} />);
    return { ...page, element, view, rerender };
}

function press(element: HTMLElement, moveBy: [number, number])
{
    fireEvent.pointerDown(element, { button: 0, pointerId: 1, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(element, { pointerId: 1, clientX: 100 + moveBy[0], clientY: 100 + moveBy[1] });
    fireEvent.pointerUp(element, { pointerId: 1, clientX: 100 + moveBy[0], clientY: 100 + moveBy[1] });
    fireEvent.click(element);
}

describe("drag zone gestures", () =>
{
    test.each([
        ["released in place → export", [0, 0], [{ type: "export" }]],
        ["moved 5 px → export", [3, 4], [{ type: "export" }]],
        ["moved 5.7 px diagonally → export", [4, 4], [{ type: "export" }]],
        ["moved 6 px → drag", [0, -6], [{ type: "drag" }]],
        ["moved 6.4 px diagonally → drag", [5, 4], [{ type: "drag" }]],
        ["moved far → drag", [40, -30], [{ type: "drag" }]],
    ])("a press %s", async (_, moveBy, expected) =>
    {
        const { element, native } = await renderZone({ enabled: true });
        press(element, moveBy as [number, number]);
        expect(native.sent).toEqual(expected);
    });

    test("a drag is sent once however far the pointer goes, and releases the capture", async () =>
    {
        const { element, native } = await renderZone({ enabled: true });
        fireEvent.pointerDown(element, { button: 0, pointerId: 4, clientX: 0, clientY: 0 });
        expect(element.hasPointerCapture(4)).toBe(true);
        fireEvent.pointerMove(element, { pointerId: 4, clientX: 7, clientY: 0 });
        expect(element.hasPointerCapture(4)).toBe(false);
        fireEvent.pointerMove(element, { pointerId: 4, clientX: 30, clientY: 0 });
        fireEvent.click(element);
        expect(native.sent).toEqual([{ type: "drag" }]);
    });

    test("while not ready, presses and clicks send nothing", async () =>
    {
        const { element, native } = await renderZone({ enabled: false });
        press(element, [0, 0]);
        press(element, [20, 0]);
        expect(native.sent).toEqual([]);
    });

    test("only the primary button starts a press", async () =>
    {
        const { element, native } = await renderZone({ enabled: true });
        fireEvent.pointerDown(element, { button: 2, pointerId: 1, clientX: 0, clientY: 0 });
        fireEvent.pointerMove(element, { pointerId: 1, clientX: 50, clientY: 0 });
        expect(native.sent).toEqual([]);
    });

    test("moves after the pointer is released do not start a drag", async () =>
    {
        const { element, native } = await renderZone({ enabled: true });
        fireEvent.pointerDown(element, { button: 0, pointerId: 1, clientX: 0, clientY: 0 });
        fireEvent.pointerCancel(element, { pointerId: 1 });
        fireEvent.pointerMove(element, { pointerId: 1, clientX: 50, clientY: 0 });
        expect(native.sent).toEqual([]);
    });
});

describe("drag zone reports", () =>
{
    test("reports its rectangle when mounted and once per frame after changes", async () =>
    {
        const frames: FrameRequestCallback[] = [];
        vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
        vi.spyOn(window, "cancelAnimationFrame").mockImplementation((id) => { delete frames[id - 1]; });

        const page = await loadPage(true);
        function Zone() { return <div ref={page.useDragZone(true, 1).ref} data-testid="zone" />; }
        vi.spyOn(Element.prototype, "getBoundingClientRect").mockReturnValue({ x: 100, y: 46.5, width: 481.25, height: 60 } as DOMRect);
        const view = render(<Zone />);
        const element = view.getByTestId("zone");

        expect(page.native.sent).toEqual([{ type: "dragZone", zone: 1, x: 100, y: 46.5, width: 481.25, height: 60 }]);

        FakeResizeObserver.resize(element);
        window.dispatchEvent(new Event("resize"));
        FakeResizeObserver.resize(element);
        const pending = frames.filter(Boolean);
        expect(pending).toHaveLength(1);
        pending[0](0);
        expect(page.native.sent).toHaveLength(2);

        view.unmount();
        window.dispatchEvent(new Event("resize"));
        expect(frames.filter(Boolean)).toHaveLength(1);
        expect(page.native.listenerCount("plinketDragHover")).toBe(0);
    });

    test("shows native hover for its own zone only, and keeps it across renders", async () =>
    {
        const { element, native, rerender } = await renderZone({ enabled: true, zone: 0, className: "primary" });

        act(() => native.emit("plinketDragHover", { zone: 0, hover: true }));
        expect(element.classList.contains("native-hover")).toBe(true);

        rerender(true, "primary ready");
        expect(element.className).toBe("primary ready native-hover");

        for (const ignored of [{ zone: 1, hover: false }, { zone: 0 }, { hover: false }, null, "0"])
            act(() => native.emit("plinketDragHover", ignored));
        expect(element.classList.contains("native-hover")).toBe(true);

        act(() => native.emit("plinketDragHover", { zone: 0, hover: false }));
        expect(element.classList.contains("native-hover")).toBe(false);
    });

    test("without a bridge it sends nothing at all", async () =>
    {
        const { element, native } = await renderZone({ enabled: true, bridge: false });
        press(element, [0, 0]);
        press(element, [10, 0]);
        expect(native.sent).toEqual([]);
    });
});
