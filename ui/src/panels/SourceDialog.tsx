// Placeholder until the real panel lands: keeps its slot in the page layout.

export function SourceDialog(_props: { onClose: () => void })
{
    return <div className="panel-placeholder" data-placeholder="SourceDialog" />;
}
