import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, test, vi } from "vitest";
import { NumberField, type NumberFieldProps } from "./NumberField";

function renderField(props: Partial<NumberFieldProps> = {})
{
    const onCommit = vi.fn();
    const all = { label: "Tempo", value: 140, min: 40, max: 240, onCommit, ...props };
    const view = render(<NumberField {...all} />);
    const input = screen.getByRole("textbox", { name: all.label }) as HTMLInputElement;
    return { input, onCommit, rerender: (changes: Partial<NumberFieldProps>) => view.rerender(<NumberField {...all} {...changes} />) };
}

function typeAndLeave(input: HTMLInputElement, text: string, key?: string)
{
    act(() => input.focus());
    fireEvent.change(input, { target: { value: text } });
    if (key)
        fireEvent.keyDown(input, { key });
    else
        act(() => input.blur());
}

describe("NumberField", () =>
{
    test("shows the value with its decimals", () =>
    {
        expect(renderField().input.value).toBe("140");
        expect(renderField({ label: "End", value: 0.25, min: 0, max: 1, step: 0.001, decimals: 3 }).input.value).toBe("0.250");
    });

    test.each([
        ["300 + Enter commits the maximum", "300", "Enter", 240, "240"],
        ["' 150 ' + blur commits 150", " 150 ", undefined, 150, "150"],
        ["99.5 snaps up to 100", "99.5", "Enter", 100, "100"],
        ["1e2 is read as a number", "1e2", "Enter", 100, "100"],
    ])("%s", (_, text, key, committed, shown) =>
    {
        const { input, onCommit } = renderField();
        typeAndLeave(input, text, key);
        expect(onCommit).toHaveBeenCalledTimes(1);
        expect(onCommit).toHaveBeenCalledWith(committed);
        expect(input.value).toBe(shown);
    });

    test.each([
        ["letters", "fast", undefined],
        ["a blank field", "   ", undefined],
        ["Infinity", "Infinity", "Enter"],
        ["150 then Escape", "150", "Escape"],
        ["the same value", "140.2", "Enter"],
    ])("%s restores the value and commits nothing", (_, text, key) =>
    {
        const { input, onCommit } = renderField();
        typeAndLeave(input, text, key);
        expect(onCommit).not.toHaveBeenCalled();
        expect(input.value).toBe("140");
    });

    test.each([
        ["Tab through", undefined],
        ["Enter", "Enter"],
    ])("a value between two shown figures is left alone when the field is left untouched (%s)", (_, key) =>
    {
        const { input, onCommit } = renderField({ label: "Out", value: 0.25035, min: 0, max: 1, step: 0.001, decimals: 3 });
        act(() => input.focus());
        if (key)
            fireEvent.keyDown(input, { key });
        else
            act(() => input.blur());
        expect(onCommit).not.toHaveBeenCalled();
        expect(input.value).toBe("0.250");
    });

    test("untouched text is not committed over a value that changed while focused", () =>
    {
        const { input, onCommit, rerender } = renderField();
        act(() => input.focus());
        rerender({ value: 150 });
        act(() => input.blur());
        expect(onCommit).not.toHaveBeenCalled();
        expect(input.value).toBe("150");
    });

    test.each([
        // typed, origin, committed
        ["0.250", undefined, 0.2504],
        ["0.250", 0, 0.25],
        ["0.2003", 0, 0.2004],
        ["0.7", 0, 0.7],
    ])("typed %s on a grid from %s commits %s", (text, gridOrigin, committed) =>
    {
        const { input, onCommit } = renderField({ label: "Out", value: 0.5, min: 0.2004, max: 1, step: 0.001, decimals: 3, gridOrigin });
        typeAndLeave(input, text, "Enter");
        expect(onCommit).toHaveBeenCalledWith(committed);
    });

    test("three decimals: 0.12345 commits 0.123 and shows 0.123", () =>
    {
        const { input, onCommit } = renderField({ label: "Out", value: 0.25, min: 0, max: 1, step: 0.001, decimals: 3 });
        typeAndLeave(input, "0.12345", "Enter");
        expect(onCommit).toHaveBeenCalledWith(0.123);
        expect(input.value).toBe("0.123");
    });

    test("arrows step from the value, not the typed text, and commit even at the limit", () =>
    {
        const { input, onCommit, rerender } = renderField({ value: 239 });
        act(() => input.focus());
        fireEvent.change(input, { target: { value: "60" } });
        fireEvent.keyDown(input, { key: "ArrowUp" });
        expect(onCommit).toHaveBeenLastCalledWith(240);
        expect(input.value).toBe("240");

        rerender({ value: 240 });
        fireEvent.keyDown(input, { key: "ArrowUp" });
        expect(onCommit).toHaveBeenLastCalledWith(240);
        fireEvent.keyDown(input, { key: "ArrowDown" });
        expect(onCommit).toHaveBeenLastCalledWith(239);
        expect(onCommit).toHaveBeenCalledTimes(3);
    });

    test("a new value replaces the text only while the field is not focused", () =>
    {
        const { input, rerender } = renderField();
        act(() => input.focus());
        fireEvent.change(input, { target: { value: "12" } });
        rerender({ value: 150 });
        expect(input.value).toBe("12");

        fireEvent.keyDown(input, { key: "Escape" });
        expect(input.value).toBe("150");
        rerender({ value: 96 });
        expect(input.value).toBe("96");
    });

    test("a parent that takes the committed value shows it after commit", () =>
    {
        function Bound()
        {
            const [value, setValue] = useState(1);
            return <NumberField label="Repeats" value={value} min={1} max={12} onCommit={setValue} />;
        }
        render(<Bound />);
        const input = screen.getByRole("textbox", { name: "Repeats" }) as HTMLInputElement;
        typeAndLeave(input, "2.5", "Enter");
        expect(input.value).toBe("3");
        fireEvent.keyDown(input, { key: "ArrowDown" });
        expect(input.value).toBe("2");
    });
});
