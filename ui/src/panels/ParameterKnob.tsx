import { Knob } from "../components/Knob";
import { sendCommand } from "../state/bridge";
import { setParameter } from "../state/store";
import type { KnobSpec } from "./patternControls";

// A knob bound to one parameter; drags are framed as one host gesture.
export function ParameterKnob({ spec, value, small }: { spec: KnobSpec; value: number; small: boolean })
{
    return (
        <Knob
            label={spec.label}
            value={value}
            min={spec.min}
            max={spec.max}
            step={spec.step}
            initial={spec.initial}
            description={spec.description}
            text={spec.fixedText?.(value)}
            unit={spec.unit}
            small={small}
            onChange={(v) => setParameter(spec.id, v)}
            onGestureStart={() => sendCommand({ type: "begin", id: spec.id })}
            onGestureEnd={() => sendCommand({ type: "end", id: spec.id })}
        />
    );
}
