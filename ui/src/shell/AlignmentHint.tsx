import { ArrowRightIcon } from "@phosphor-icons/react";

export function AlignmentHint({ open, onToggle }: { open: boolean; onToggle: () => void })
{
    return (
        <button type="button" className="alignment-hint" aria-expanded={open} onClick={onToggle}>
            {"WAV end "}
            <ArrowRightIcon className="alignment-hint-arrow" aria-hidden="true" />
            {" selection start"}
        </button>
    );
}
