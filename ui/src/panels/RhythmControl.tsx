import { CaretLeftIcon, CaretRightIcon } from "@phosphor-icons/react";
import { setParameter } from "../state/store";
import type { Sequence } from "../state/snapshots";
import { litPreviewCells, nextRhythm, previousRhythm, rhythmId, rhythmName } from "./rhythm";

export function RhythmControl({ value, sequence }: { value: number; sequence: Sequence })
{
    return (
        <div className="rhythm-control">
            <span className="rhythm-label">Rhythm</span>
            <div className="rhythm-picker">
                <button type="button" aria-label="Previous rhythm" onClick={() => setParameter(rhythmId, previousRhythm(value))}>
                    <CaretLeftIcon />
                </button>
                <output className="rhythm-name">{rhythmName(value)}</output>
                <button type="button" aria-label="Next rhythm" onClick={() => setParameter(rhythmId, nextRhythm(value))}>
                    <CaretRightIcon />
                </button>
            </div>
            <div className="rhythm-preview" role="img" aria-label="Rhythm preview">
                {litPreviewCells(sequence).map((lit, cell) => (
                    <span key={cell} className={lit ? "rhythm-cell lit" : "rhythm-cell"} />
                ))}
            </div>
        </div>
    );
}
