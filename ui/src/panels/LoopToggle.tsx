import { RepeatIcon } from "@phosphor-icons/react";
import { setParameter } from "../state/store";

export function LoopToggle({ loop }: { loop: number })
{
    const on = loop !== 0;

    return (
        <button
            type="button"
            className={on ? "loop-toggle active" : "loop-toggle"}
            aria-pressed={on}
            onClick={() => setParameter("loop", on ? 0 : 1)}
        >
            <RepeatIcon />
            Loop
        </button>
    );
}
