// Placeholder until the real panel lands: keeps its slot in the page layout.

export function SourceButton(_props: { open: boolean; onOpen: () => void })
{
    return <div className="panel-placeholder" data-placeholder="SourceButton" />;
}
