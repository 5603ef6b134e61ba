import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, test, vi } from "vitest";
import { Knob, knobHint, type KnobProps } from "./Knob";

function renderKnob(props: Partial<KnobProps> = {})
{
    const onChange = vi.fn();
    const onGestureStart = vi.fn();
    const onGestureEnd = vi.fn();

    // The parent takes every change, as the page's parameter binding does.
    function Bound()
    {
        const [value, setValue] = useState(props.value ?? 50);
        return (
            <Knob
                label="Build"
                min={0}
                max={100}
                initial={30}
                description="How much the hits grow"
                {...props}
                value={value}
                onChange={(v) => { onChange(v); setValue(v); }}
                onGestureStart={onGestureStart}
                onGestureEnd={onGestureEnd}
            />
        );
    }

    const view = render(<Bound />);
    const dial = screen.getByRole("slider", { name: props.label ?? "Build" });
    return { dial, view, onChange, onGestureStart, onGestureEnd };
}

function drag(dial: HTMLElement, moves: number[], options: { shiftKey?: boolean } = {})
{
    let y = 200;
    fireEvent.pointerDown(dial, { button: 0, pointerId: 1, clientY: y });
    for (const dy of moves)
    {
        y += dy;
        fireEvent.pointerMove(dial, { pointerId: 1, clientY: y, ...options });
    }
    fireEvent.pointerUp(dial, { pointerId: 1, clientY: y });
}

describe("Knob dragging", () =>
{
    test.each([
        ["16 px up from 50 adds 10", 50, [-16], {}, 60],
        ["16 px up with Shift adds 1.5, snapped to 52", 50, [-16], { shiftKey: true }, 52],
        ["16 px down from 5 stops at 0", 5, [16], {}, 0],
        ["160 px up crosses the whole range", 0, [-160], {}, 100],
        ["slow moves add up across steps", 50, new Array(20).fill(-0.8), {}, 60],
        ["Shift moves add up too", 50, new Array(10).fill(-16), { shiftKey: true }, 65],
    ])("%s", (_, start, moves, options, expected) =>
    {
        const { dial, onChange } = renderKnob({ value: start });
        drag(dial, moves, options);
        expect(onChange).toHaveBeenLastCalledWith(expected);
        expect(dial.getAttribute("aria-valuenow")).toBe(String(expected));
    });

    // Each commit is a message and a host change that an automation pass records.
    test.each([
        ["wobbling inside one step sends nothing", [-0.2, -0.2, 0.2, -0.2, 0.3], []],
        ["slow moves send each step once", new Array(20).fill(-0.8), [51, 52, 53, 54, 55, 56, 57, 58, 59, 60]],
        ["moving past the end sends the end once", [-60, -40, -40], [88, 100]],
    ])("%s", (_, moves, expected) =>
    {
        const { dial, onChange } = renderKnob({ value: 50 });
        drag(dial, moves);
        expect(onChange.mock.calls.map(([v]) => v)).toEqual(expected);
    });

    test("one gesture: start on press, one end after pointer-up and the lost capture", () =>
    {
        const { dial, onGestureStart, onGestureEnd } = renderKnob();
        const lost = vi.fn();
        dial.addEventListener("lostpointercapture", lost);

        fireEvent.pointerDown(dial, { button: 0, pointerId: 1, clientY: 100 });
        expect(document.activeElement).toBe(dial);
        expect(onGestureStart).toHaveBeenCalledTimes(1);
        fireEvent.pointerUp(dial, { pointerId: 1, clientY: 100 });
        act(() => dial.blur());

        expect(lost).toHaveBeenCalledTimes(1);
        expect(onGestureEnd).toHaveBeenCalledTimes(1);
    });

    test.each([
        ["pointer cancel", (dial: HTMLElement) => fireEvent.pointerCancel(dial, { pointerId: 1 })],
        ["blur", (dial: HTMLElement) => act(() => dial.blur())],
    ])("%s ends the gesture once; later moves change nothing", (_, end) =>
    {
        const { dial, onChange, onGestureEnd } = renderKnob();
        fireEvent.pointerDown(dial, { button: 0, pointerId: 1, clientY: 100 });
        end(dial);
        end(dial);
        dial.releasePointerCapture(1);
        fireEvent.pointerMove(dial, { pointerId: 1, clientY: 0 });
        expect(onGestureEnd).toHaveBeenCalledTimes(1);
        expect(onChange).not.toHaveBeenCalled();
    });

    test("a press after typing into the value field drags from the typed value", () =>
    {
        const { dial, onChange } = renderKnob({ value: 50 });
        const field = screen.getByRole("textbox", { name: "Build value" }) as HTMLInputElement;
        act(() => field.focus());
        fireEvent.change(field, { target: { value: "72" } });
        drag(dial, [-16]);
        expect(onChange.mock.calls.map(([v]) => v)).toEqual([72, 82]);
        expect(dial.getAttribute("aria-valuenow")).toBe("82");
    });

    test("a knob taken away in the middle of a drag ends its gesture once", () =>
    {
        const { dial, view, onGestureEnd } = renderKnob();
        fireEvent.pointerDown(dial, { button: 0, pointerId: 1, clientY: 100 });
        view.unmount();
        expect(onGestureEnd).toHaveBeenCalledTimes(1);

        const idle = renderKnob();
        idle.view.unmount();
        expect(idle.onGestureEnd).not.toHaveBeenCalled();
    });

    test("a secondary button press does nothing", () =>
    {
        const { dial, onChange, onGestureStart } = renderKnob();
        fireEvent.pointerDown(dial, { button: 2, pointerId: 1, clientY: 100 });
        fireEvent.pointerMove(dial, { pointerId: 1, clientY: 0 });
        expect(onGestureStart).not.toHaveBeenCalled();
        expect(onChange).not.toHaveBeenCalled();
    });
});

describe("Knob keys and double-click", () =>
{
    test.each([
        ["ArrowUp", 51], ["ArrowRight", 51], ["ArrowDown", 49], ["ArrowLeft", 49],
        ["PageUp", 55], ["PageDown", 45], ["Home", 0], ["End", 100],
    ])("%s from 50 commits %d without a gesture", (key, expected) =>
    {
        const { dial, onChange, onGestureStart, onGestureEnd } = renderKnob();
        const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
        act(() => { dial.dispatchEvent(event); });
        expect(onChange).toHaveBeenCalledWith(expected);
        expect(event.defaultPrevented).toBe(true);
        expect(onGestureStart).not.toHaveBeenCalled();
        expect(onGestureEnd).not.toHaveBeenCalled();
    });

    // The native side answers a round trip later; a held key repeats faster.
    test("repeats step from the last committed value until another value arrives", () =>
    {
        const onChange = vi.fn();
        const knob = (value: number) => (
            <Knob label="Build" value={value} min={0} max={100} initial={30} description="" onChange={onChange} />
        );
        const view = render(knob(50));
        const dial = screen.getByRole("slider", { name: "Build" });

        for (const key of ["ArrowUp", "ArrowUp", "ArrowUp", "PageDown"])
            fireEvent.keyDown(dial, { key });

        expect(onChange.mock.calls.map(([v]) => v)).toEqual([51, 52, 53, 48]);

        view.rerender(knob(20));
        fireEvent.keyDown(dial, { key: "ArrowUp" });
        expect(onChange).toHaveBeenLastCalledWith(21);
    });

    test("keys at the end of the range send nothing", () =>
    {
        const { dial, onChange } = renderKnob({ value: 100 });
        fireEvent.keyDown(dial, { key: "ArrowUp" });
        fireEvent.keyDown(dial, { key: "End" });
        expect(onChange).not.toHaveBeenCalled();
    });

    test("keys stay inside the range and on the grid", () =>
    {
        const { dial, onChange } = renderKnob({ value: 99, min: 1, max: 100, step: 2 });
        // 101 is on the grid but past the end: clamped to 100.
        fireEvent.keyDown(dial, { key: "ArrowUp" });
        expect(onChange).toHaveBeenLastCalledWith(100);
        // 90 sits half-way between 89 and 91 on the grid from 1: halves go up.
        fireEvent.keyDown(dial, { key: "PageDown" });
        expect(onChange).toHaveBeenLastCalledWith(91);
    });

    test("double-click restores initial through the same snapping", () =>
    {
        const { dial, onChange } = renderKnob({ initial: 30.4 });
        fireEvent.doubleClick(dial);
        expect(onChange).toHaveBeenCalledWith(30);
    });

    test("the value field commits through the knob", () =>
    {
        const { onChange } = renderKnob({ decimals: 0 });
        const field = screen.getByRole("textbox", { name: "Build value" }) as HTMLInputElement;
        act(() => field.focus());
        fireEvent.change(field, { target: { value: "72.5" } });
        fireEvent.keyDown(field, { key: "Enter" });
        expect(onChange).toHaveBeenCalledWith(73);
    });
});

describe("Knob presentation", () =>
{
    test("presents itself as a slider with value text and tooltip", () =>
    {
        const { dial, view } = renderKnob({ value: 30, unit: "%", small: true });
        expect(dial.getAttribute("aria-valuemin")).toBe("0");
        expect(dial.getAttribute("aria-valuemax")).toBe("100");
        expect(dial.getAttribute("aria-valuenow")).toBe("30");
        expect(dial.getAttribute("aria-valuetext")).toBe("30%");
        expect(dial.tabIndex).toBe(0);
        expect(dial.title).toBe(`How much the hits grow\n${knobHint}`);
        expect(view.container.querySelector(".knob")!.className).toBe("knob knob-small");
        expect(view.container.querySelector(".knob-label")!.textContent).toBe("Build");
        expect(view.container.querySelector(".knob-unit")!.textContent).toBe("%");
        expect(view.container.querySelector(".knob-image")!.getAttribute("alt")).toBe("");
    });

    test("a fixed text replaces the value field and the value text", () =>
    {
        const { dial, view } = renderKnob({ value: 1, min: 0, max: 3, text: "1/8" });
        expect(dial.getAttribute("aria-valuetext")).toBe("1/8");
        expect(view.container.querySelector("output")!.textContent).toBe("1/8");
        expect(screen.queryByRole("textbox")).toBeNull();
    });

    test.each([
        // value, arc shown, dash, dot x, dot y
        [0, "hidden", "0 100", 43.94, 116.06],
        [100, "visible", "100 100", 116.06, 116.06],
        [50, "visible", "50 100", 80, 29],
    ])("at %d the arc is %s (%s) and the dot sits at (%d, %d)", (value, visibility, dash, x, y) =>
    {
        const { view } = renderKnob({ value });
        const arc = view.container.querySelector(".dial-fill")!;
        const dot = view.container.querySelector(".dial-position")!;
        expect(arc.getAttribute("visibility")).toBe(visibility);
        expect(arc.getAttribute("stroke-dasharray")).toBe(dash);
        expect(Number(dot.getAttribute("cx"))).toBeCloseTo(x, 2);
        expect(Number(dot.getAttribute("cy"))).toBeCloseTo(y, 2);
    });

    test("37 ticks, every third one long", () =>
    {
        const { view } = renderKnob();
        const ticks = [...view.container.querySelectorAll(".dial-tick")];
        const length = (t: Element) => Math.hypot(
            Number(t.getAttribute("x2")) - Number(t.getAttribute("x1")),
            Number(t.getAttribute("y2")) - Number(t.getAttribute("y1")));
        expect(ticks).toHaveLength(37);
        expect(ticks.filter((t) => Math.abs(length(t) - 6) < 1e-9)).toHaveLength(13);
        expect(ticks.filter((t) => Math.abs(length(t) - 4) < 1e-9)).toHaveLength(24);
        expect(length(ticks[0])).toBeCloseTo(6);
    });
});
