import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";
import { installBrowserShims } from "./testing/browserShims";

installBrowserShims();
afterEach(() => cleanup());
