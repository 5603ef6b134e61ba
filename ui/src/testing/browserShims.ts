// jsdom lacks pointer capture, ResizeObserver and matchMedia. These stand-ins
// behave like the browser where the page relies on it; the real thing is
// exercised by the browser tests in Chromium.

export class FakeResizeObserver
{
    static instances: FakeResizeObserver[] = [];
    observed = new Set<Element>();

    constructor(private readonly callback: ResizeObserverCallback)
    {
        FakeResizeObserver.instances.push(this);
    }

    observe(target: Element) { this.observed.add(target); }
    unobserve(target: Element) { this.observed.delete(target); }
    disconnect() { this.observed.clear(); }

    static resize(target: Element)
    {
        for (const observer of FakeResizeObserver.instances)
            if (observer.observed.has(target))
                observer.callback([], observer as unknown as ResizeObserver);
    }
}

const captures = new WeakMap<Element, Set<number>>();

function capturesOf(element: Element): Set<number>
{
    let set = captures.get(element);
    if (! set)
        captures.set(element, (set = new Set()));
    return set;
}

export function installBrowserShims(): void
{
    Object.assign(Element.prototype, {
        setPointerCapture(this: Element, pointerId: number) { capturesOf(this).add(pointerId); },
        hasPointerCapture(this: Element, pointerId: number) { return capturesOf(this).has(pointerId); },
        releasePointerCapture(this: Element, pointerId: number)
        {
            if (capturesOf(this).delete(pointerId))
                this.dispatchEvent(new PointerEvent("lostpointercapture", { bubbles: true, pointerId }));
        },
    });

    globalThis.ResizeObserver = FakeResizeObserver as unknown as typeof ResizeObserver;

    window.matchMedia ??= (query: string) => ({
        matches: false,
        media: query,
        onchange: null,
        addEventListener() {},
        removeEventListener() {},
        addListener() {},
        removeListener() {},
        dispatchEvent() { return false; },
    }) as MediaQueryList;
}
