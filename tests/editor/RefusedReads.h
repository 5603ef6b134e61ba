#pragma once

#include <juce_core/juce_core.h>

/** While one exists, this process cannot open files under `folder` for reading
    only: open() fails with EACCES, as it does for a user who lacks read
    permission. Permissions alone cannot show that here, since the tests may
    run as root. Opening for writing is not affected.
*/
struct RefusedReads
{
    explicit RefusedReads (const juce::File& folder);
    ~RefusedReads();

    JUCE_DECLARE_NON_COPYABLE (RefusedReads)
};
