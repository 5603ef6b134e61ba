import { WaveformIcon } from "@phosphor-icons/react";
import { WaveformView } from "../components/WaveformView";
import { useDragZone } from "../state/useDragZone";
import { Playhead } from "../components/Playhead";
import { setParameter, useAppState, useTransportField } from "../state/store";
import { patternNames, type PatternName } from "../state/parameters";
import { patternTitles } from "./patternControls";
import { clipCaption, rulerLabels, sampleRateText, secondsText } from "./timelineText";
import "./timeline.css";

function PatternTabs({ pattern }: { pattern: PatternName })
{
    return (
        <div className="pattern-tabs" role="group" aria-label="Pattern">
            {patternNames.map((name, index) => (
                <button
                    key={name}
                    type="button"
                    className={name === pattern ? `pattern-tab pattern-tab-${name} selected` : `pattern-tab pattern-tab-${name}`}
                    aria-pressed={name === pattern}
                    onClick={() => setParameter("pattern", index)}
                >
                    {patternTitles[name]}
                </button>
            ))}
        </div>
    );
}

function Ruler({ beats }: { beats: number })
{
    return (
        <div className="timeline-ruler" aria-hidden="true">
            {rulerLabels(beats).map((label) => (
                <span key={label.position} className="ruler-label" style={{ left: `${label.position * 100}%` }}>
                    {label.text}
                </span>
            ))}
        </div>
    );
}

// The only part of the timeline that follows every step of the transport.
function TimelinePlayhead()
{
    const progress = useTransportField("progress");
    return <Playhead position={progress} className="timeline-playhead" />;
}

export function LeadInTimeline({ pattern }: { pattern: PatternName })
{
    const state = useAppState();
    const playing = useTransportField("playing");
    const dragZone = useDragZone(state.ready, 1);
    const { beats, seconds, hits } = state.sequence;
    const showPlayhead = playing && ! state.sourcePreview;

    return (
        <section className="lead-in-timeline" aria-label="Lead-in sequence">
            <div className="timeline-heading">
                <PatternTabs pattern={pattern} />
            </div>
            <div
                className={state.ready ? "timeline-track ready" : "timeline-track"}
                title={state.ready ? "Drag the rendered WAV into your DAW" : undefined}
                {...dragZone}
            >
                <Ruler beats={beats} />
                {hits.map((hit, index) => (
                    <div
                        key={index}
                        className="timeline-clip"
                        style={{
                            left: `${(hit.beat / beats) * 100}%`,
                            width: `calc(${(hit.availableBeats / beats) * 100}% - 4rem)`,
                            opacity: state.ready ? 1 : 0.25,
                        }}
                    >
                        <span className="clip-caption">{clipCaption(index, hits.length)}</span>
                    </div>
                ))}
                <div className="timeline-wave">
                    <WaveformView peaks={state.outputPeaks} start={0} end={1} dim={! state.ready} />
                </div>
                {! state.ready && (
                    <div className="timeline-empty">
                        <WaveformIcon weight="light" />
                        {state.sourceDuration !== 0 ? "Shaping your repeats…" : "Your lead-in starts here"}
                    </div>
                )}
                <div className="original-marker" aria-hidden="true">
                    <span className="original-pill">Original</span>
                </div>
                {showPlayhead && <TimelinePlayhead />}
            </div>
            <div className="timeline-meta">
                <span title="Ruler shows beats before selection start">{sampleRateText(state.sampleRate)}</span>
                <span className="timeline-meta-right">
                    <span>{secondsText(seconds)}</span>
                    <span className="timeline-meta-dot" />
                    <span>{state.meter}</span>
                </span>
            </div>
        </section>
    );
}
