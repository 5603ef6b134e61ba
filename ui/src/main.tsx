import { createRoot } from "react-dom/client";
import "./styles/page.css";
import { PluginRoot } from "./shell/PluginRoot";
import { connectBridge } from "./state/connectBridge";

// The page-wide stylesheet comes first so that the views' own rules, which
// follow it, win over its defaults at equal specificity.

const rootElement = document.getElementById("root");

if (! rootElement)
    throw new Error("Missing plugin root");

connectBridge();
createRoot(rootElement).render(<PluginRoot />);
