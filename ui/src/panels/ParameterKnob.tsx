import { Knob } from "../components/Knob";
import { sendCommand } from "../state/bridge";
import { setParameter } from "../state/store";
import type { KnobSpec } from "./patternControls";

// A knob bound to one parameter; drags are framed as one host gesture.
export function ParameterKnob({ knob, value, small }: { knob: KnobSpec; value: number; small: boolean })
{
    return (
        <Knob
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
            onGestureStart={() => sendCommand({ type: "begin", id: knob.id })}
            onGestureEnd={() => sendCommand({ type: "end", id: knob.id })}
        />
    );
}
