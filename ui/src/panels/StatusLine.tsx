import { ArrowCounterClockwiseIcon } from "@phosphor-icons/react";
import { sendCommand } from "../state/bridge";
import { useAppState } from "../state/store";
import { statusText } from "./statusText";

export function StatusLine()
{
    const state = useAppState();
    const text = statusText(state);

    return (
        <div className="status-line">
            <div className="status-message" role="status">
                <span className={state.ready ? "status-dot ready" : "status-dot"} />
                <span className="status-text" title={text}>{text}</span>
            </div>
            <div className="status-actions">
                {state.canReveal && (
                    <button type="button" className="status-reveal" onClick={() => sendCommand({ type: "reveal" })}>
                        Show saved WAV
                    </button>
                )}
                <button type="button" className="status-reset" title="Reset this pattern" onClick={() => sendCommand({ type: "reset" })}>
                    <ArrowCounterClockwiseIcon />
                    Reset
                </button>
            </div>
        </div>
    );
}
