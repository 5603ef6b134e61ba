#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace plinket
{

/** The outcome of opening a file for reading. */
struct OpenedFile
{
    std::unique_ptr<juce::InputStream> stream; // null unless the file is a readable regular file
    bool exists = false;                       // something is there, whether or not it could be used
};

/** Opens `file` for reading only if it is a regular file. FIFOs, devices,
    sockets and folders are refused without ever blocking: the type is checked
    on the opened descriptor, so nothing can be swapped in between the check
    and the reads. The stream reads that same descriptor. Never throws.
*/
OpenedFile openRegularFile (const juce::File& file);

} // namespace plinket
