import { useEffect, useRef, useState, type ChangeEvent, type FocusEvent, type KeyboardEvent } from "react";
import { formatFixed, snap } from "./snap";

export interface NumberFieldProps
{
    label: string;
    value: number;
    min: number;
    max: number;
    step?: number;
    decimals?: number;
    disabled?: boolean;
    className?: string;
    onCommit: (value: number) => void;
}

// A numeric text field: typing is free, and the value is read, snapped and
// committed when the field is left or Enter is pressed. Escape abandons the
// typing.
export function NumberField({ label, value, min, max, step = 1, decimals = 0, disabled = false, className, onCommit }: NumberFieldProps)
{
    const [text, setText] = useState(() => formatFixed(value, decimals));
    const focused = useRef(false);
    const cancelled = useRef(false);

    useEffect(() =>
    {
        if (! focused.current)
            setText(formatFixed(value, decimals));
    }, [value, decimals]);

    const onFocus = (event: FocusEvent<HTMLInputElement>) =>
    {
        focused.current = true;
        cancelled.current = false;
        event.currentTarget.select();
    };

    const onBlur = () =>
    {
        focused.current = false;
        const typed = Number(text);
        const usable = ! cancelled.current && text.trim() !== "" && Number.isFinite(typed);
        const result = usable ? snap(typed, min, max, step) : value;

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
            const stepped = snap(value + (event.key === "ArrowUp" ? step : -step), min, max, step);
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
            onKeyDown={onKeyDown}
            onChange={(event: ChangeEvent<HTMLInputElement>) => setText(event.target.value)}
        />
    );
}
