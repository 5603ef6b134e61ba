// Placeholder until the real panel lands: keeps its slot in the page layout.

export function ActionRail()
{
    return <div className="panel-placeholder" data-placeholder="ActionRail" />;
}
