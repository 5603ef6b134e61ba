// Placeholder until the real panel lands: keeps its slot in the page layout.
import type { PatternName } from "../state/parameters";

export function PatternControls(_props: { pattern: PatternName })
{
    return <div className="panel-placeholder" data-placeholder="PatternControls" />;
}
