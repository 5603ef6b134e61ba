import { useRef, type PointerEvent } from "react";
import { PlayIcon, StopIcon, WaveformIcon } from "@phosphor-icons/react";
import { NumberField } from "../components/NumberField";
import { useOnUnmount } from "../components/useOnUnmount";
import { WaveformView } from "../components/WaveformView";
import { sendCommand } from "../state/bridge";
import { setParameter, useAppState, useTransport } from "../state/store";
import { clampEdge, minimumGap, nearestEdge, selectionFields, type Edge, type SecondsField } from "./selection";
import { capturingStage, defaultSourceName, emptySourceNote } from "./statusText";
import "./source.css";

interface SelectionTimeProps
{
    word: string;
    label: string;
    field: SecondsField;
    disabled: boolean;
    onCommit: (seconds: number) => void;
}

// One selection edge in seconds. Typed times land on whole milliseconds: the
// grid starts at zero, not at the range's minimum, which is rarely a whole
// millisecond.
function SelectionTime({ word, label, field, disabled, onCommit }: SelectionTimeProps)
{
    return (
        <div className="source-time">
            <span>{word}</span>
            <NumberField
                label={label}
                value={field.value}
                min={field.min}
                max={field.max}
                step={0.001}
                decimals={3}
                gridOrigin={0}
                disabled={disabled}
                onCommit={onCommit}
            />
        </div>
    );
}

export function SourcePanel()
{
    const state = useAppState();
    const transport = useTransport();
    const duration = state.sourceDuration;
    const { start, end } = state.parameters;
    const fields = selectionFields(start, end, duration);

    // Handlers may run before React has rendered the previous change, so they
    // read the selection from here rather than from the render's closure.
    const latest = useRef({ start, end, duration });
    latest.current = { start, end, duration };

    const grabbed = useRef<Edge>("start");
    const gesture = useRef(false);

    const moveEdge = (edge: Edge, x: number) =>
    {
        const s = latest.current;
        setParameter(edge, clampEdge(edge, x, s.start, s.end, minimumGap(s.duration)));
    };

    const commitSeconds = (edge: Edge) => (seconds: number) =>
    {
        if (latest.current.duration !== 0)
            moveEdge(edge, seconds / latest.current.duration);
    };

    const fractionAt = (event: PointerEvent<HTMLDivElement>) =>
    {
        const box = event.currentTarget.getBoundingClientRect();
        return box.width > 0 ? (event.clientX - box.left) / box.width : 0;
    };

    const onPointerDown = (event: PointerEvent<HTMLDivElement>) =>
    {
        if (duration === 0 || event.button !== 0)
            return;

        const x = fractionAt(event);
        const edge = nearestEdge(x, start, end);
        grabbed.current = edge;
        event.currentTarget.setPointerCapture(event.pointerId);
        gesture.current = true;
        sendCommand({ type: "begin", id: edge });
        moveEdge(edge, x);
    };

    const onPointerMove = (event: PointerEvent<HTMLDivElement>) =>
    {
        if (event.currentTarget.hasPointerCapture(event.pointerId))
            moveEdge(grabbed.current, fractionAt(event));
    };

    const finishGesture = () =>
    {
        if (! gesture.current)
            return;

        gesture.current = false;
        sendCommand({ type: "end", id: grabbed.current });
    };

    const onPointerUp = (event: PointerEvent<HTMLDivElement>) =>
    {
        if (event.currentTarget.hasPointerCapture(event.pointerId))
            event.currentTarget.releasePointerCapture(event.pointerId);

        finishGesture();
    };

    // Closing the dialog in the middle of a drag (Escape) takes the panel
    // away before any pointer-up; the native side renders nothing while a
    // gesture is open, so it must still end.
    useOnUnmount(finishGesture);

    const previewing = transport.playing && state.sourcePreview;
    const note = emptySourceNote(state.loading, state.stage, transport.capture);

    return (
        <section className="source-panel" aria-label="Source selection">
            <div className="source-heading">
                <h2>Source</h2>
                <span className="source-hint">Select your word</span>
                <button
                    type="button"
                    className="source-play"
                    aria-label={previewing ? "Stop source" : "Listen to selection"}
                    disabled={! state.ready}
                    onClick={() => sendCommand({ type: "sourceListen" })}
                >
                    {previewing ? <StopIcon weight="fill" /> : <PlayIcon weight="fill" />}
                </button>
            </div>
            <div
                className={duration !== 0 ? "source-wave has-source" : "source-wave"}
                data-capturing={state.stage === capturingStage || undefined}
                onPointerDown={onPointerDown}
                onPointerMove={onPointerMove}
                onPointerUp={onPointerUp}
                onPointerCancel={finishGesture}
                onLostPointerCapture={finishGesture}
            >
                <WaveformView peaks={state.sourcePeaks} start={start} end={end} />
                {duration !== 0 ? (
                    <div
                        className="selection-box"
                        style={{ left: `${start * 100}%`, width: `${Math.max(0, end - start) * 100}%` }}
                    >
                        <span className="selection-edge selection-start" />
                        <span className="selection-edge selection-end" />
                    </div>
                ) : (
                    <div className="source-empty">
                        <WaveformIcon className="source-empty-icon" />
                        <span className="source-empty-main">{note.main}</span>
                        <span className="source-empty-small">{note.small}</span>
                    </div>
                )}
            </div>
            <div className="source-times">
                <SelectionTime
                    word="In"
                    label="Selection start seconds"
                    field={fields.in}
                    disabled={duration === 0}
                    onCommit={commitSeconds("start")}
                />
                <SelectionTime
                    word="Out"
                    label="Selection end seconds"
                    field={fields.out}
                    disabled={duration === 0}
                    onCommit={commitSeconds("end")}
                />
            </div>
            <p className="source-name" title={state.sourceName}>
                {state.sourceName !== "" ? state.sourceName : defaultSourceName}
            </p>
        </section>
    );
}
