import { useEffect, useRef } from "react";

// Runs the action of the latest render when the calling component goes away.
export function useOnUnmount(action: () => void): void
{
    const latest = useRef(action);
    latest.current = action;
    useEffect(() => () => latest.current(), []);
}
