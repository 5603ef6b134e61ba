import { useState } from "react";
import { ActionRail } from "../panels/ActionRail";
import { LeadInTimeline } from "../panels/LeadInTimeline";
import { LoadButton } from "../panels/LoadButton";
import { PatternControls } from "../panels/PatternControls";
import { SourceButton } from "../panels/SourceButton";
import { SourceDialog } from "../panels/SourceDialog";
import { SourcePanel } from "../panels/SourcePanel";
import { StatusLine } from "../panels/StatusLine";
import { TempoBlock } from "../panels/TempoBlock";
import { TransportGroup } from "../panels/TransportGroup";
import { currentPatternName } from "../state/parameters";
import { useAppState } from "../state/store";

export function PluginRoot()
{
    const [dialogOpen, setDialogOpen] = useState(false);
    const pattern = currentPatternName(useAppState().parameters.pattern);

    return (
        <main className="plugin" aria-label="ZOLV Plinket">
            <div className="plugin-content" inert={dialogOpen}>
                <header className="plugin-header">
                    <div className="brand">
                        <img className="brand-logo" src="./assets/zerovidizez.png" alt="ZOLV Records" />
                        <h1>Plinket</h1>
                    </div>
                    <div className="header-actions">
                        <SourceButton open={dialogOpen} onOpen={() => setDialogOpen(true)} />
                        <TempoBlock />
                        <LoadButton />
                    </div>
                </header>
                <section className="instrument">
                    <ActionRail />
                    <div className="sequencer">
                        <LeadInTimeline pattern={pattern} />
                        <PatternControls pattern={pattern} />
                    </div>
                </section>
                <footer className="plugin-footer">
                    <TransportGroup />
                </footer>
                <StatusLine />
            </div>
            {dialogOpen && (
                <SourceDialog onClose={() => setDialogOpen(false)}>
                    <SourcePanel />
                </SourceDialog>
            )}
        </main>
    );
}
