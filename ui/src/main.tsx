import "@fontsource-variable/inter";
import "./index.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { connectBridge } from "./bridge";
import { App } from "./shell/App";
import { installOutwardLinkHandler } from "./shell/outwardLinks";

connectBridge();
installOutwardLinkHandler();

const root = document.getElementById("root");
if (!root) throw new Error("The page has no #root element");
createRoot(root).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
