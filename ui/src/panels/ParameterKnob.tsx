import { useRef } from "react";
import { Knob } from "../components/Knob";
import { sendCommand } from "../state/bridge";
import { setParameter } from "../state/store";
import type { KnobSpec } from "./patternControls";

// A knob bound to one parameter; drags are framed as one host gesture. The
// gesture ends on the id it began with: a pattern switch in the middle of a
// drag gives the knob another id, and the knob is then a new widget, so the
// drag (and its gesture) ends there.
export function ParameterKnob({ knob, value, small }: { knob: KnobSpec; value: number; small: boolean })
{
    const openGesture = useRef<string | null>(null);

    const endGesture = () =>
    {
        if (openGesture.current === null)
            return;

        sendCommand({ type: "end", id: openGesture.current });
        openGesture.current = null;
    };

    const beginGesture = () =>
    {
        endGesture();
        openGesture.current = knob.id;
        sendCommand({ type: "begin", id: knob.id });
    };

    return (
        <Knob
            key={knob.id}
            label={knob.label}
            value={value}
            min={knob.min}
            max={knob.max}
            step={knob.step}
            initial={knob.initial}
            description={knob.description}
            text={knob.fixedText?.(value)}
            unit={knob.unit}
            small={small}
            onChange={(v) => setParameter(knob.id, v)}
            onGestureStart={beginGesture}
            onGestureEnd={endGesture}
        />
    );
}
