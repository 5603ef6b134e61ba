// Builds the page, then runs the unit tests and the browser tests. Each run
// writes a JUnit report into $PLINKET_TEST_RESULTS when that is set. Exits
// non-zero when the build or any test fails.
import { spawnSync } from "node:child_process";
import { join } from "node:path";

const results = process.env.PLINKET_TEST_RESULTS;

function run(label, command, args)
{
    console.log(`== ui: ${label}`);
    const outcome = spawnSync(command, args, { stdio: "inherit" });
    return outcome.status === 0;
}

function vitest(label, config, report)
{
    const args = ["vitest", "run", "--config", config, "--reporter=default"];
    if (results)
        args.push("--reporter=junit", `--outputFile.junit=${join(results, report)}`);
    return run(label, "npx", args);
}

if (! run("build", "npm", ["run", "--silent", "build"]))
    process.exit(1);

const unitPassed = vitest("unit tests", "vitest.config.ts", "ui-unit.xml");
const browserPassed = vitest("browser tests", "vitest.browser.config.ts", "ui-browser.xml");
process.exit(unitPassed && browserPassed ? 0 : 1);
