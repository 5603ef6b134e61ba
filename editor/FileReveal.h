#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** Shows a file's folder in the desktop's file browser, through the desktop's
    own opener (xdg-open), and finds out whether that worked: a DAW may run on
    a desktop with no file browser at all, and the user must still learn where
    the file is.

    The opener runs as a child of the host without a shell, so no path can
    turn into a command. It is reaped by poll(), which the editor's tick calls;
    an opener that is still running after a while is taken to have shown the
    folder (some file browsers keep it waiting). */
class PlinketFileReveal
{
public:
    enum class Outcome
    {
        none,    // nothing to report
        failed   // the desktop could not show the folder
    };

    PlinketFileReveal() = default;
    ~PlinketFileReveal();

    /** Starts the opener on the folder of `file`. False when it could not
        even be started (no opener installed). */
    bool start (const juce::File& file);

    /** Reaps an opener that has ended and reports how it ended. */
    Outcome poll();

    bool isWaiting() const noexcept { return child > 0; }

private:
    void forget();

    pid_t child = -1;
    juce::uint32 startedAt = 0;

    JUCE_DECLARE_NON_COPYABLE (PlinketFileReveal)
};
