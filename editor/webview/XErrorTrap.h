#pragma once

#include <functional>

namespace plinket::webview
{
/** Runs the function with X errors ignored. Taking the page's window out of
    its host window touches a window that a dead helper has already lost;
    the host's own X error handler may treat that as fatal. */
void runIgnoringXErrors (const std::function<void()>& function);
} // namespace plinket::webview
