import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MouseEvent, type PointerEvent } from "react";
import { sendCommand, subscribeBridgeEvent } from "./bridge";

// A drag zone is an element the native side can cover with a drag surface of
// its own. The hook reports the element's rectangle, mirrors the native
// hover as the class "native-hover", and turns a press into either one
// "drag" (moved far enough) or one "export" (released in place).

export const dragDistance = 6;
export const nativeHoverClass = "native-hover";

export interface DragZoneHandlers
{
    ref: (element: HTMLElement | null) => void;
    onPointerDown: (event: PointerEvent<HTMLElement>) => void;
    onPointerMove: (event: PointerEvent<HTMLElement>) => void;
    onPointerUp: () => void;
    onPointerCancel: () => void;
    onClick: (event: MouseEvent<HTMLElement>) => void;
}

function reportRectangle(element: HTMLElement, zone: number): void
{
    const { x, y, width, height } = element.getBoundingClientRect();
    sendCommand({ type: "dragZone", zone, x, y, width, height });
}

function isHoverFor(payload: unknown, zone: number): payload is { zone: number; hover: unknown }
{
    return typeof payload === "object" && payload !== null
        && (payload as { zone?: unknown }).zone === zone
        && "hover" in payload;
}

export function useDragZone(enabled: boolean, zone: number): DragZoneHandlers
{
    const [element, setElement] = useState<HTMLElement | null>(null);
    const hover = useRef(false);
    const gesture = useRef({ x: 0, y: 0, dragged: false, active: false });

    useEffect(() =>
    {
        if (! element)
            return;

        reportRectangle(element, zone);

        let frame = 0;
        const scheduleReport = () =>
        {
            cancelAnimationFrame(frame);
            frame = requestAnimationFrame(() =>
            {
                frame = 0;
                reportRectangle(element, zone);
            });
        };

        const observer = new ResizeObserver(scheduleReport);
        observer.observe(element);
        window.addEventListener("resize", scheduleReport);

        const endHover = subscribeBridgeEvent("plinketDragHover", (payload) =>
        {
            if (! isHoverFor(payload, zone))
                return;

            hover.current = payload.hover === true;
            element.classList.toggle(nativeHoverClass, hover.current);
        });

        return () =>
        {
            cancelAnimationFrame(frame);
            observer.disconnect();
            endHover();
            window.removeEventListener("resize", scheduleReport);
        };
    }, [element, zone]);

    // React rewrites the class attribute when the owner's className changes;
    // put the hover class back after every render.
    useLayoutEffect(() =>
    {
        element?.classList.toggle(nativeHoverClass, hover.current);
    });

    const onPointerDown = useCallback((event: PointerEvent<HTMLElement>) =>
    {
        if (! enabled || event.button !== 0)
            return;

        gesture.current = { x: event.clientX, y: event.clientY, dragged: false, active: true };
        event.currentTarget.setPointerCapture?.(event.pointerId);
    }, [enabled]);

    const onPointerMove = useCallback((event: PointerEvent<HTMLElement>) =>
    {
        const press = gesture.current;

        if (! enabled || ! press.active || press.dragged)
            return;

        if (Math.hypot(event.clientX - press.x, event.clientY - press.y) < dragDistance)
            return;

        press.dragged = true;

        if (event.currentTarget.hasPointerCapture?.(event.pointerId))
            event.currentTarget.releasePointerCapture(event.pointerId);

        sendCommand({ type: "drag" });
    }, [enabled]);

    const endPress = useCallback(() => { gesture.current.active = false; }, []);

    const onClick = useCallback(() =>
    {
        if (enabled && ! gesture.current.dragged)
            sendCommand({ type: "export" });
    }, [enabled]);

    return { ref: setElement, onPointerDown, onPointerMove, onPointerUp: endPress, onPointerCancel: endPress, onClick };
}
