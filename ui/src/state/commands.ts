// Every command the page sends to the native side, one object per action.
export type Command =
    | { type: "ready" }
    | { type: "endAll" }
    | { type: "set"; id: string; value: number }
    | { type: "begin"; id: string }
    | { type: "end"; id: string }
    | { type: "capture" }
    | { type: "load" }
    | { type: "listen" }
    | { type: "sourceListen" }
    | { type: "export" }
    | { type: "drag" }
    | { type: "reveal" }
    | { type: "reset" }
    | { type: "dragZone"; zone: number; x: number; y: number; width: number; height: number }
    | { type: "dragVisibility"; visible: boolean }
    | { type: "resize"; width: number };
