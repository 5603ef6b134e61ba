// Placeholder until the real panel lands: keeps its slot in the page layout.

export function StatusLine()
{
    return <div className="panel-placeholder" data-placeholder="StatusLine" />;
}
