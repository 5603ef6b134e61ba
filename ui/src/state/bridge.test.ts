import { expect, test } from "vitest";
import { connectBridge } from "./bridge";

test("connecting without a bridge does not throw", () =>
{
    expect(() => connectBridge()).not.toThrow();
});
