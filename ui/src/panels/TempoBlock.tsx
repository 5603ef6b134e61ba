import { NumberField } from "../components/NumberField";
import { setParameter, useAppState } from "../state/store";

// Shows the tempo in force; writes the fallback tempo, which the host's
// tempo overrides while it supplies one.
export function TempoBlock()
{
    const state = useAppState();

    return (
        <div className="tempo-block">
            <div className="tempo-value">
                <NumberField
                    label="Tempo BPM"
                    value={state.bpm}
                    min={40}
                    max={240}
                    step={1}
                    decimals={0}
                    disabled={state.hostTempo}
                    onCommit={(value) => setParameter("tempo", value)}
                />
                <span className="tempo-unit">BPM</span>
            </div>
            <span className="tempo-caption">{state.hostTempo ? "HOST SYNC" : "MANUAL TEMPO"}</span>
        </div>
    );
}
