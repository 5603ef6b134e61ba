import { bridgeAvailable, sendCommand, subscribeBridgeEvent } from "./bridge";
import { acceptState, acceptTransport } from "./store";

// Run once by the page's entry, before the first render. The native side
// publishes nothing until it hears "ready".
export function connectBridge(): void
{
    if (bridgeAvailable)
    {
        subscribeBridgeEvent("plinketState", acceptState);
        subscribeBridgeEvent("plinketTransport", acceptTransport);
        sendCommand({ type: "ready" });
    }

    // No parameter gesture may stay open on the native side once the page
    // stops receiving pointer events.
    const endAll = () => sendCommand({ type: "endAll" });
    window.addEventListener("blur", endAll);
    window.addEventListener("pagehide", endAll);
}
