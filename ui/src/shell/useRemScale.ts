import { useLayoutEffect } from "react";

// Sets 1 rem to one unit of a width × height design fitted whole into the
// window, before the first paint and on every resize, so the page scales as
// one picture. The earlier root font size comes back when the view goes.
export function useRemScale(width: number, height: number): void
{
    useLayoutEffect(() =>
    {
        const root = document.documentElement;
        const previous = root.style.fontSize;
        const apply = () =>
        {
            root.style.fontSize = `${Math.min(window.innerWidth / width, window.innerHeight / height)}px`;
        };

        apply();
        window.addEventListener("resize", apply);

        return () =>
        {
            window.removeEventListener("resize", apply);
            root.style.fontSize = previous;
        };
    }, [width, height]);
}
