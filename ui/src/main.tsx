import { createRoot } from "react-dom/client";
import { connectBridge } from "./state/connectBridge";
import { PluginRoot } from "./shell/PluginRoot";
import "./styles/page.css";

const rootElement = document.getElementById("root");

if (! rootElement)
    throw new Error("Missing plugin root");

connectBridge();
createRoot(rootElement).render(<PluginRoot />);
