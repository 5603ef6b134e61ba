import { CircleIcon, PlayIcon, StopIcon, WaveformIcon } from "@phosphor-icons/react";
import { useDragZone } from "../state/useDragZone";
import { sendCommand } from "../state/bridge";
import { useAppState, useTransportField } from "../state/store";
import { capturingStage } from "./statusText";

export function ActionRail()
{
    const state = useAppState();
    const playing = useTransportField("playing");
    const capturing = state.stage === capturingStage;
    const dragZone = useDragZone(state.ready, 0);

    return (
        <div className="action-rail" role="group" aria-label="Audio actions">
            <button
                type="button"
                className={capturing ? "rail-button recording" : "rail-button"}
                title="Arm one-second capture. Stop and restart playback at your phrase."
                disabled={state.loading || capturing}
                onClick={() => sendCommand({ type: "capture" })}
            >
                <CircleIcon weight={capturing ? "fill" : "regular"} />
                {capturing ? "Capturing" : "Capture"}
            </button>
            <button
                type="button"
                className="primary rail-button"
                disabled={! state.ready && ! playing}
                onClick={() => sendCommand({ type: "listen" })}
            >
                {playing ? <StopIcon weight="fill" /> : <PlayIcon weight="fill" />}
                {playing ? "Stop" : "Listen"}
            </button>
            <button
                type="button"
                className="primary rail-button drag-button"
                title="Drag into your DAW. Click to save in Music/ZOLV Plinket."
                disabled={! state.ready}
                {...dragZone}
            >
                <WaveformIcon />
                Drag WAV
            </button>
        </div>
    );
}
