import { FolderOpenIcon } from "@phosphor-icons/react";
import { sendCommand } from "../state/bridge";
import { useAppState } from "../state/store";

export function LoadButton()
{
    const { loading } = useAppState();

    return (
        <button
            type="button"
            className="load-button"
            aria-label="Load audio file"
            title="Load WAV, AIFF or FLAC · up to 10 seconds"
            disabled={loading}
            onClick={() => sendCommand({ type: "load" })}
        >
            <FolderOpenIcon weight="light" />
        </button>
    );
}
