import "./Playhead.css";

/** A line across its container at `position` (0 to 1 of the width). It moves
    by a transform on a layer of its own, so a step repaints nothing of the
    page around it; the line itself is styled by `className`. */
export function Playhead({ position, className }: { position: number; className: string })
{
    return (
        <div className="playhead-lane" aria-hidden="true">
            <div className="playhead-carrier" style={{ transform: `translateX(${position * 100}%)` }}>
                <div className={className} />
            </div>
        </div>
    );
}
