import { useEffect, useRef, type KeyboardEvent } from "react";

// How to place the exported lead-in in the host: a modal box over the
// plug-in area. Focus stays on its button; Escape or a click outside closes it.
export function AlignmentGuide({ onClose }: { onClose: () => void })
{
    const closeButton = useRef<HTMLButtonElement>(null);

    useEffect(() => { closeButton.current?.focus(); }, []);

    const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) =>
    {
        if (event.key === "Tab")
        {
            event.preventDefault();
        }
        else if (event.key === "Escape")
        {
            event.preventDefault();
            onClose();
        }
    };

    return (
        <div className="guide-backdrop" onClick={onClose}>
            <div
                className="guide"
                role="dialog"
                aria-modal="true"
                aria-label="Place your lead-in"
                onClick={(event) => event.stopPropagation()}
                onKeyDown={onKeyDown}
            >
                <div className="guide-kicker">ONE CLEAN HANDOFF</div>
                <h2>Place your lead-in.</h2>
                <p className="guide-lead">
                    Drag the WAV into your session. Align its right edge with the <strong>start of the phrase you selected</strong> in the original audio.
                </p>
                <div className="guide-diagram" aria-hidden="true">
                    <div className="guide-box guide-repeats">YOUR REPEATS</div>
                    <div className="guide-joint" />
                    <div className="guide-box guide-original">ORIGINAL SELECTION</div>
                </div>
                <p className="guide-note">
                    If your selection starts with silence, keep that same start point. The first visible peak may come later. The timing already follows the tempo.
                </p>
                <button ref={closeButton} type="button" className="primary guide-done" onClick={onClose}>Got it</button>
            </div>
        </div>
    );
}
