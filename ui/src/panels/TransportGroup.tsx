import { useAppState } from "../state/store";
import { LoopToggle } from "./LoopToggle";

export function TransportGroup()
{
    const { parameters } = useAppState();

    return (
        <div className="transport-group">
            <LoopToggle loop={parameters.loop} />
        </div>
    );
}
