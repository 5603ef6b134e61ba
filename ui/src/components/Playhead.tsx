import "./Playhead.css";

/** A line across its container at `position` (0 to 1 of the width). It moves
    by a transform of a carrier no wider than the line, so a step repaints the
    line's old and new place and nothing of the page beneath or around it,
    also where the web view paints without layers; the line itself is styled
    by `className`. */
export function Playhead({ position, className }: { position: number; className: string })
{
    return (
        <div className="playhead-lane" aria-hidden="true">
            <div className="playhead-carrier" style={{ transform: `translateX(calc(${position} * 100cqw))` }}>
                <div className={className} />
            </div>
        </div>
    );
}
