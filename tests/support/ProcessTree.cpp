/*
 * Takes a snapshot of /proc and grows the set of this process's descendants from it by parent pid.
 * Processes may end while the folder is being read, so an entry whose stat file can't be read or
 * parsed is skipped. Nothing is cached: each call reads /proc afresh.
 */
#include "ProcessTree.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <dirent.h>
#include <unistd.h>

namespace testhost
{
namespace
{
std::string readFile (const std::string& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<ProcessInfo> allProcesses()
{
    std::vector<ProcessInfo> result;
    auto* folder = opendir ("/proc");

    if (folder == nullptr)
        return result;

    while (auto* entry = readdir (folder))
    {
        const auto pid = std::atoi (entry->d_name);

        if (pid <= 0)
            continue;

        const auto stat = readFile ("/proc/" + std::to_string (pid) + "/stat");
        // The name may itself hold brackets, so it runs from the first to the last: "42 (a) b) S
        // 7" gives name "a) b", state S and parent 7.
        const auto open = stat.find ('('), close = stat.rfind (')');

        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size())
            continue;

        std::istringstream rest (stat.substr (close + 2));
        ProcessInfo info { pid, 0, 0, stat.substr (open + 1, close - open - 1) };
        rest >> info.state >> info.parent;
        result.push_back (info);
    }

    closedir (folder);
    return result;
}

bool isAlive (const ProcessInfo& p) { return p.state != 'Z' && p.state != 'X'; }

} // namespace

std::vector<ProcessInfo> descendants()
{
    const auto processes = allProcesses();
    std::vector<ProcessInfo> result;
    std::set<int> parents { getpid() };

    // A child may be listed before its parent, so passes repeat until one adds nothing.
    for (bool grew = true; grew;)
    {
        grew = false;

        for (auto& p : processes)
            if (parents.count (p.parent) != 0 && parents.insert (p.pid).second)
            {
                grew = true;

                if (isAlive (p))
                    result.push_back (p);
            }
    }

    return result;
}

// Linux cuts these names to 15 characters, exactly the prefix's length, so a longer prefix would
// match nothing.
std::vector<int> helpers()
{
    std::vector<int> result;

    for (auto& p : descendants())
        if (p.name.rfind ("plinket-webview", 0) == 0)
            result.push_back (p.pid);

    return result;
}

// A zombie keeps its /proc entry until it is reaped, so the entry alone does not prove a running
// process.
bool stillRunning (int pid)
{
    const auto stat = readFile ("/proc/" + std::to_string (pid) + "/stat");
    const auto close = stat.rfind (')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

long residentKilobytes()
{
    std::istringstream lines (readFile ("/proc/self/status"));
    std::string line;

    // stol skips the padding and stops at the unit: "VmRSS:  5120 kB" gives 5120.
    while (std::getline (lines, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));

    return 0;
}
} // namespace testhost
