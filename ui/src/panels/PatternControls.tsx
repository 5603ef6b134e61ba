import { useAppState } from "../state/store";
import type { AppState } from "../state/snapshots";
import { ParameterKnob } from "./ParameterKnob";
import { accelerationKnob, buildKnob, divisionKnob, repeatsKnob, usesSmallKnobs} from "./patternControls";
import type { PatternName } from "../state/parameters";
import { RhythmControl } from "./RhythmControl";
import { rhythmId } from "./rhythm";
import "./controls.css";

function CentreGroup({ state, pattern, small }: { state: AppState; pattern: PatternName; small: boolean })
{
    const parameters = state.parameters;
    const division = divisionKnob(pattern);

    return (
        <div className="pattern-centre-group">
            <ParameterKnob knob={division} value={parameters[division.id]} small={small} />
            {pattern === "roll" && <ParameterKnob knob={accelerationKnob} value={parameters[accelerationKnob.id]} small={small} />}
            {pattern === "syncopated" && <RhythmControl value={parameters[rhythmId]} sequence={state.sequence} />}
        </div>
    );
}

export function PatternControls({ pattern }: { pattern: PatternName })
{
    const state = useAppState();
    const small = usesSmallKnobs(pattern);
    const repeats = repeatsKnob(pattern);
    const build = buildKnob(pattern);

    return (
        <section className={`pattern-controls pattern-controls-${pattern}`} aria-label={`${pattern} controls`}>
            <div className="pattern-column">
                <ParameterKnob knob={repeats} value={state.parameters[repeats.id]} small={small} />
            </div>
            <div className="pattern-column pattern-centre">
                {/* A new key per pattern, so its widgets start afresh. */}
                <CentreGroup key={pattern} state={state} pattern={pattern} small={small} />
            </div>
            <div className="pattern-column">
                <ParameterKnob knob={build} value={state.parameters[build.id]} small={small} />
            </div>
        </section>
    );
}
