// The header's way into the source dialog.
export function SourceButton({ open, onOpen }: { open: boolean; onOpen: () => void })
{
    return (
        <button type="button" className="source-button" aria-haspopup="dialog" aria-expanded={open} onClick={onOpen}>
            Source <span className="source-button-hint">· Edit selection</span>
        </button>
    );
}
