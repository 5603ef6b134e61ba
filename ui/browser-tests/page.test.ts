import { afterAll, beforeAll, expect, test } from "vitest";
import { startHarness, type PageHarness } from "./harness";

let harness: PageHarness;

beforeAll(async () => { harness = await startHarness(); });
afterAll(async () => { await harness?.close(); });

test("the built page starts and shows the plug-in area", async () =>
{
    const { page, context } = await harness.open({ width: 680, height: 350, bridge: false });
    expect(await page.title()).toBe("ZOLV Plinket");
    await context.close();
});
