// Placeholder until the real panel lands: keeps its slot in the page layout.

export function TransportGroup()
{
    return <div className="panel-placeholder" data-placeholder="TransportGroup" />;
}
