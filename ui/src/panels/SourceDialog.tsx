import { useEffect, useRef, type MouseEvent, type PointerEvent, type ReactNode, type SyntheticEvent } from "react";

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

    // The browser may close a modal dialog itself (a repeated Escape without
    // user activation cannot be cancelled); the root must then learn of it.
    const onNativeClose = () => onClose();

    // A press that began inside the content and ended outside it also clicks
    // the dialog element; only a press that began on the backdrop closes.
    const pressedBackdrop = useRef(false);

    const onPointerDown = (event: PointerEvent<HTMLDialogElement>) =>
    {
        pressedBackdrop.current = event.target === event.currentTarget;
    };

    const onBackdropClick = (event: MouseEvent<HTMLDialogElement>) =>
    {
        if (pressedBackdrop.current && event.target === event.currentTarget)
            onClose();
    };

    return (
        <dialog
            ref={dialog}
            className="source-dialog"
            aria-label="Edit source selection"
            onCancel={onCancel}
            onClose={onNativeClose}
            onPointerDown={onPointerDown}
            onClick={onBackdropClick}
        >
            <div className="source-dialog-content">
                {children}
                <button ref={done} type="button" className="primary source-dialog-done" onClick={onClose}>
                    Done
                </button>
            </div>
        </dialog>
    );
}
