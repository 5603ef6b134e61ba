import { useEffect, useRef, useState, type ChangeEvent, type FocusEvent, type KeyboardEvent, type MouseEvent } from "react";
import { formatFixed, snap } from "./snap";

export interface NumberFieldProps
{
    label: string;
    value: number;
    min: number;
    max: number;
    step?: number;
    decimals?: number;
    // Where the step grid starts; the minimum when not given.
    gridOrigin?: number;
    disabled?: boolean;
    className?: string;
    onCommit: (value: number) => void;
}

// A numeric text field: typing is free, and the value is read, snapped and
// committed when the field is left or Enter is pressed. Escape abandons the
// typing.
export function NumberField(props: NumberFieldProps)
{
    const { label, value, min, max, step = 1, decimals = 0, gridOrigin = min, disabled = false, className, onCommit } = props;
    const [text, setText] = useState(() => formatFixed(value, decimals));
    const focused = useRef(false);
    const cancelled = useRef(false);
    // The shown text is rounded to `decimals`: read back unchanged it would
    // move a value that lies between two shown figures, so only typed text
    // is ever committed.
    const edited = useRef(false);
    // WebKit turns the selection made on focus back into a caret when the
    // press that focused the field is released, so typing would add to the
    // old figures instead of replacing them: that release keeps the selection.
    const focusingPress = useRef(false);

    useEffect(() =>
    {
        if (! focused.current)
            setText(formatFixed(value, decimals));
    }, [value, decimals]);

    const onFocus = (event: FocusEvent<HTMLInputElement>) =>
    {
        focused.current = true;
        cancelled.current = false;
        edited.current = false;
        event.currentTarget.select();
    };

    const onMouseDown = () =>
    {
        focusingPress.current = ! focused.current;
    };

    // A press that dragged across part of the text keeps that part.
    const onMouseUp = (event: MouseEvent<HTMLInputElement>) =>
    {
        const input = event.currentTarget;

        if (! focusingPress.current)
            return;

        focusingPress.current = false;

        const caret = input.selectionStart === input.selectionEnd;
        const whole = input.selectionStart === 0 && input.selectionEnd === input.value.length;

        if (caret || whole)
        {
            event.preventDefault();
            input.select();
        }
    };

    const onBlur = () =>
    {
        focused.current = false;
        const typed = Number(text);
        const usable = ! cancelled.current && edited.current && text.trim() !== "" && Number.isFinite(typed);
        const result = usable ? snap(typed, min, max, step, gridOrigin) : value;
        edited.current = false;

        setText(formatFixed(result, decimals));

        if (result !== value)
            onCommit(result);
    };

    const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) =>
    {
        if (event.key === "Enter")
        {
            event.currentTarget.blur();
        }
        else if (event.key === "Escape")
        {
            cancelled.current = true;
            event.currentTarget.blur();
        }
        else if (event.key === "ArrowUp" || event.key === "ArrowDown")
        {
            event.preventDefault();
            const stepped = snap(value + (event.key === "ArrowUp" ? step : -step), min, max, step, gridOrigin);
            edited.current = false;
            setText(formatFixed(stepped, decimals));
            onCommit(stepped);
        }
    };

    return (
        <input
            type="text"
            inputMode="decimal"
            className={className}
            aria-label={label}
            value={text}
            disabled={disabled}
            spellCheck={false}
            autoComplete="off"
            onFocus={onFocus}
            onBlur={onBlur}
            onMouseDown={onMouseDown}
            onMouseUp={onMouseUp}
            onKeyDown={onKeyDown}
            onChange={(event: ChangeEvent<HTMLInputElement>) =>
            {
                edited.current = true;
                setText(event.target.value);
            }}
        />
    );
}
