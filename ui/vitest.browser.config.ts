import { defineConfig } from "vitest/config";

// Browser tests: the built page (dist/) in Chromium, driven from Node.
// One browser at a time: the machine is small and shared, and the timeouts
// leave room for a heavily loaded one.
export default defineConfig({
    test: {
        environment: "node",
        include: ["browser-tests/**/*.test.ts"],
        fileParallelism: false,
        testTimeout: 60000,
        hookTimeout: 90000,
    },
});
