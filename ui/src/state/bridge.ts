// Filled in with the store.
export function connectBridge(): void {}
