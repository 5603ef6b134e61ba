import { useLayoutEffect, useRef, type KeyboardEvent, type PointerEvent } from "react";
import "./Knob.css";
import { NumberField } from "./NumberField";
import { clamp, formatFixed, snap } from "./snap";
import { useOnUnmount } from "./useOnUnmount";

export interface KnobProps
{
    label: string;
    value: number;
    min: number;
    max: number;
    initial: number;
    description: string;
    step?: number;
    decimals?: number;
    text?: string;
    unit?: string;
    small?: boolean;
    onChange: (value: number) => void;
    onGestureStart?: () => void;
    onGestureEnd?: () => void;
}

// CSS pixels of vertical travel that cross the whole range, at any page scale.
export const dragTravel = 160;
export const fineFactor = 0.15;
export const knobHint = "Drag to adjust · Shift for fine control · Double-click to reset";

const tickCount = 37;
const arcPath = "M 33.33 126.67 A 66 66 0 1 1 126.67 126.67";

function polar(radius: number, degrees: number): [number, number]
{
    const radians = (degrees * Math.PI) / 180;
    return [80 + radius * Math.cos(radians), 80 + radius * Math.sin(radians)];
}

const ticks = Array.from({ length: tickCount }, (_, i) =>
{
    const angle = 135 + 7.5 * i;
    const [x1, y1] = polar(i % 3 === 0 ? 73 : 75, angle);
    const [x2, y2] = polar(79, angle);
    return { x1, y1, x2, y2 };
});

// The dial's drawing: ticks, the value arc over the first fraction of the
// 270° sweep, and the position dot.
export function DialFace({ fraction }: { fraction: number })
{
    const f = clamp(fraction, 0, 1);
    const [dotX, dotY] = polar(51, 135 + f * 270);

    return (
        <svg className="knob-face" viewBox="0 0 160 160" aria-hidden="true">
            {ticks.map((tick, i) => <line key={i} className="dial-tick" {...tick} />)}
            <path
                className="dial-fill"
                d={arcPath}
                pathLength={100}
                strokeDasharray={`${f * 100} 100`}
                visibility={fraction > 0 ? "visible" : "hidden"}
            />
            <circle className="dial-position" cx={dotX} cy={dotY} r={2.6} />
        </svg>
    );
}

export function Knob(props: KnobProps)
{
    const { label, value, min, max, initial, description, step = 1, decimals = 0, text, unit, small = false } = props;
    const gesture = useRef({ lastY: 0, running: value, active: false });
    const span = max - min;
    const fraction = span > 0 ? (value - min) / span : 0;

    // The value as last committed. Drags and key steps go on from it, not
    // from the value this render was given: that one lags a round trip behind
    // (pressing the dial commits text typed into the value field on its blur,
    // and a held key repeats faster than the native side answers). A value
    // that comes from elsewhere (the host, a restored state) takes its place.
    const committed = useRef(value);

    useLayoutEffect(() =>
    {
        committed.current = value;
    }, [value]);

    // Each commit is a message and a host change; the host may record it as
    // an automation point. A value that would not change is not sent.
    const commit = (x: number) =>
    {
        const next = snap(x, min, max, step);

        if (next === committed.current)
            return;

        committed.current = next;
        props.onChange(next);
    };

    const endGesture = () =>
    {
        if (! gesture.current.active)
            return;

        gesture.current.active = false;
        props.onGestureEnd?.();
    };

    // A knob taken away in the middle of a drag gets no pointer-up: the
    // gesture ends here instead, or the host would wait for it for ever.
    useOnUnmount(endGesture);

    const onPointerDown = (event: PointerEvent<HTMLDivElement>) =>
    {
        if (event.button !== 0)
            return;

        event.preventDefault();
        event.currentTarget.focus();
        event.currentTarget.setPointerCapture?.(event.pointerId);
        gesture.current = { lastY: event.clientY, running: committed.current, active: true };
        props.onGestureStart?.();
    };

    // The running value stays unsnapped so that slow movements add up
    // across steps instead of being rounded away at every move.
    const onPointerMove = (event: PointerEvent<HTMLDivElement>) =>
    {
        if (! event.currentTarget.hasPointerCapture?.(event.pointerId))
            return;

        const g = gesture.current;
        const k = event.shiftKey ? fineFactor : 1;
        g.running = clamp(g.running + ((g.lastY - event.clientY) * span / dragTravel) * k, min, max);
        g.lastY = event.clientY;
        commit(g.running);
    };

    const onPointerUp = (event: PointerEvent<HTMLDivElement>) =>
    {
        if (event.currentTarget.hasPointerCapture?.(event.pointerId))
            event.currentTarget.releasePointerCapture(event.pointerId);
        endGesture();
    };

    const keySteps: Record<string, (from: number) => number> = {
        ArrowUp: (from) => from + step,
        ArrowRight: (from) => from + step,
        ArrowDown: (from) => from - step,
        ArrowLeft: (from) => from - step,
        PageUp: (from) => from + 5 * step,
        PageDown: (from) => from - 5 * step,
        Home: () => min,
        End: () => max,
    };

    const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) =>
    {
        const target = keySteps[event.key];

        if (! target)
            return;

        event.preventDefault();
        commit(target(committed.current));
    };

    const valueText = text ?? `${formatFixed(value, decimals)}${unit ?? ""}`;

    return (
        <div className={small ? "knob knob-small" : "knob"}>
            <div
                className="knob-dial"
                role="slider"
                tabIndex={0}
                aria-label={label}
                aria-valuemin={min}
                aria-valuemax={max}
                aria-valuenow={value}
                aria-valuetext={valueText}
                title={`${description}\n${knobHint}`}
                onPointerDown={onPointerDown}
                onPointerMove={onPointerMove}
                onPointerUp={onPointerUp}
                onPointerCancel={endGesture}
                onLostPointerCapture={endGesture}
                onBlur={endGesture}
                onDoubleClick={() => commit(initial)}
                onKeyDown={onKeyDown}
            >
                <img
                    className="knob-image"
                    src="./assets/obsidian-knob.png"
                    srcSet="./assets/obsidian-knob-256.png"
                    alt=""
                    draggable={false}
                />
                <DialFace fraction={fraction} />
            </div>
            <div className="knob-label">{label}</div>
            <div className="knob-value">
                {text !== undefined
                    ? <output className="knob-text">{text}</output>
                    : (
                        <NumberField
                            label={`${label} value`}
                            value={value}
                            min={min}
                            max={max}
                            step={step}
                            decimals={decimals}
                            onCommit={commit}
                        />
                    )}
                {unit && <span className="knob-unit">{unit}</span>}
            </div>
        </div>
    );
}
