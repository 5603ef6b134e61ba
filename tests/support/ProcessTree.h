#pragma once

// The processes a test host has started, directly or through a plug-in (the
// page's helper and WebKit's processes), read from /proc.

#include <string>
#include <vector>

namespace testhost
{
struct ProcessInfo
{
    int pid, parent;
    char state;
    std::string name;
};

/** Every live process below this one. */
std::vector<ProcessInfo> descendants();

/** The page's helpers among them. */
std::vector<int> helpers();

bool stillRunning (int pid);

/** This process's resident memory. */
long residentKilobytes();
} // namespace testhost
