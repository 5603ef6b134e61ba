import { useRef, type KeyboardEvent, type PointerEvent } from "react";

export interface ResizeHandleProps
{
    onResize: (width: number) => void;
    disabled: boolean;
    aspectRatio: number;
}

const keyStep = 20;

// Asks for a new window width; the native side clamps it and keeps the
// window at the design's ratio, and the page rescales when the window does.
export function ResizeHandle({ onResize, disabled, aspectRatio }: ResizeHandleProps)
{
    const press = useRef<{ x: number; y: number; width: number } | null>(null);

    const onPointerDown = (event: PointerEvent<HTMLButtonElement>) =>
    {
        if (event.button !== 0)
            return;

        event.preventDefault();
        event.currentTarget.setPointerCapture?.(event.pointerId);
        press.current = { x: event.screenX, y: event.screenY, width: window.innerWidth };
    };

    // A vertical drag counts in width, so the corner follows the pointer
    // whichever way it moves.
    const onPointerMove = (event: PointerEvent<HTMLButtonElement>) =>
    {
        const start = press.current;

        if (! start)
            return;

        const dx = event.screenX - start.x;
        const dy = (event.screenY - start.y) * aspectRatio;
        onResize(Math.round(start.width + (Math.abs(dx) >= Math.abs(dy) ? dx : dy)));
    };

    const onPointerUp = (event: PointerEvent<HTMLButtonElement>) =>
    {
        press.current = null;

        if (event.currentTarget.hasPointerCapture?.(event.pointerId))
            event.currentTarget.releasePointerCapture(event.pointerId);
    };

    const forget = () => { press.current = null; };

    const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) =>
    {
        const direction = { ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1 }[event.key];

        if (direction === undefined)
            return;

        event.preventDefault();
        onResize(window.innerWidth + direction * keyStep);
    };

    return (
        <button
            type="button"
            className="resize-handle"
            aria-label="Resize plugin"
            title="Drag to resize · Arrow keys adjust size"
            disabled={disabled}
            onPointerDown={onPointerDown}
            onPointerMove={onPointerMove}
            onPointerUp={onPointerUp}
            onPointerCancel={forget}
            onLostPointerCapture={forget}
            onKeyDown={onKeyDown}
        >
            <svg viewBox="0 0 12 12" aria-hidden="true">
                <path d="M2 10 10 2M6 10 10 6M10 10h.01" />
            </svg>
        </button>
    );
}
