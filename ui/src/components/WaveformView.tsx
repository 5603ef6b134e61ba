import { useEffect, useLayoutEffect, useRef } from "react";
import { drawWaveform, type WaveformInput } from "./drawWaveform";
import "./WaveformView.css";

export interface WaveformViewProps
{
    peaks: readonly number[];
    start?: number;
    end?: number;
    dim?: boolean;
}

function rootFontSize(): number
{
    return parseFloat(getComputedStyle(document.documentElement).fontSize) || 1;
}

// A canvas of peak bars. It draws on a change of its inputs, its size or the
// device pixel ratio, and never animates.
export function WaveformView({ peaks, start = 0, end = 1, dim = false }: WaveformViewProps)
{
    const canvasRef = useRef<HTMLCanvasElement>(null);
    const input = useRef<WaveformInput>({ peaks, start, end, dim });

    const draw = () =>
    {
        const canvas = canvasRef.current;
        const context = canvas?.getContext("2d");

        if (! canvas || ! context)
            return;

        const box = canvas.getBoundingClientRect();
        drawWaveform(canvas, context, {
            width: box.width,
            height: box.height,
            ratio: window.devicePixelRatio || 1,
            rem: rootFontSize(),
        }, input.current);
    };

    useLayoutEffect(() =>
    {
        input.current = { peaks, start, end, dim };
        draw();
    }, [peaks, start, end, dim]);

    useEffect(() =>
    {
        const canvas = canvasRef.current;

        if (! canvas)
            return;

        const observer = new ResizeObserver(() => draw());
        observer.observe(canvas);

        // A resolution query matches only the ratio it was made for, so it is
        // made again with the new ratio after every change.
        let query: MediaQueryList | null = null;
        const watchRatio = () =>
        {
            query?.removeEventListener("change", onRatioChange);
            query = window.matchMedia?.(`(resolution: ${window.devicePixelRatio || 1}dppx)`) ?? null;
            query?.addEventListener("change", onRatioChange);
        };
        const onRatioChange = () =>
        {
            watchRatio();
            draw();
        };
        watchRatio();

        return () =>
        {
            observer.disconnect();
            query?.removeEventListener("change", onRatioChange);
        };
    }, []);

    return <canvas ref={canvasRef} className="waveform" aria-hidden="true" />;
}
