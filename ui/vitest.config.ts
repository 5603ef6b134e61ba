import { defineConfig } from "vitest/config";

// Unit tests: components and the store in jsdom, beside the code they test.
export default defineConfig({
    test: {
        environment: "jsdom",
        include: ["src/**/*.test.{ts,tsx}"],
        setupFiles: ["src/test-setup.ts"],
        restoreMocks: true,
    },
});
