import { useEffect, useRef, type ReactNode, type MouseEvent, type SyntheticEvent } from "react";

// A modal dialog. The element that had the focus before it opened gets the
// focus back when it goes, however it was closed.
export function SourceDialog({ children, onClose }: { children: ReactNode; onClose: () => void })
{
    const dialog = useRef<HTMLDialogElement>(null);
    const done = useRef<HTMLButtonElement>(null);

    useEffect(() =>
    {
        const element = dialog.current;
        const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;

        if (element && ! element.open)
            element.showModal();

        done.current?.focus();

        return () =>
        {
            if (element?.open)
                element.close();

            previous?.focus();
        };
    }, []);

    // Escape raises "cancel"; the dialog stays under the root's control, so the
    // browser must not close it on its own.
    const onCancel = (event: SyntheticEvent<HTMLDialogElement>) =>
    {
        event.preventDefault();
        onClose();
    };

    const onBackdropClick = (event: MouseEvent<HTMLDialogElement>) =>
    {
        if (event.target === event.currentTarget)
            onClose();
    };

    return (
        <dialog ref={dialog} className="source-dialog" aria-label="Edit source selection" onCancel={onCancel} onClick={onBackdropClick}>
            <div className="source-dialog-content">
                {children}
                <button ref={done} type="button" className="primary source-dialog-done" onClick={onClose}>
                    Done
                </button>
            </div>
        </dialog>
    );
}
