// Placeholder until the real panel lands: keeps its slot in the page layout.

export function LoadButton()
{
    return <div className="panel-placeholder" data-placeholder="LoadButton" />;
}
