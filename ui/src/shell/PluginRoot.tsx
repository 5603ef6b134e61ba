import { useEffect, useState } from "react";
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
import { bridgeAvailable, sendCommand } from "../state/bridge";
import { currentPatternName } from "../state/parameters";
import { useAppState } from "../state/store";
import { AlignmentGuide } from "./AlignmentGuide";
import { AlignmentHint } from "./AlignmentHint";
import { ResizeHandle } from "./ResizeHandle";
import { useRemScale } from "./useRemScale";
import "./shell.css";

export const designWidth = 680;
export const designHeight = 350;

export function PluginRoot()
{
    useRemScale(designWidth, designHeight);

    const [dialogOpen, setDialogOpen] = useState(false);
    const [guideOpen, setGuideOpen] = useState(false);
    const pattern = currentPatternName(useAppState().parameters.pattern);
    const overlayOpen = dialogOpen || guideOpen;

    // The native drag surfaces sit above the page: they must vanish while
    // anything covers the drag zones.
    useEffect(() =>
    {
        sendCommand({ type: "dragVisibility", visible: ! overlayOpen });
    }, [overlayOpen]);

    return (
        <main className="plugin" aria-label="ZOLV Plinket">
            <div className="plugin-content" inert={overlayOpen}>
                <header className="plugin-header">
                    <div className="brand">
                        <img
                            className="brand-logo"
                            src="./assets/zerovidizez.png"
                            srcSet="./assets/zerovidizez-264.png"
                            alt="ZOLV Records"
                            draggable={false}
                        />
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
                    <AlignmentHint open={guideOpen} onToggle={() => setGuideOpen((open) => ! open)} />
                </footer>
                <StatusLine />
            </div>
            {dialogOpen && (
                <SourceDialog onClose={() => setDialogOpen(false)}>
                    <SourcePanel />
                </SourceDialog>
            )}
            {guideOpen && <AlignmentGuide onClose={() => setGuideOpen(false)} />}
            <ResizeHandle
                aspectRatio={designWidth / designHeight}
                disabled={! bridgeAvailable || overlayOpen}
                onResize={(width) => sendCommand({ type: "resize", width })}
            />
        </main>
    );
}
