// Running the main loop from a test until something holds, with a bound.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace testing_support {

// Iterates the default main context until `condition` holds or `timeout`
// passes; returns whether it held.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const gint64 deadline = g_get_monotonic_time() + std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    while (!condition()) {
        if (g_get_monotonic_time() >= deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

// Lets the main loop run for `duration`.
inline void Pump(std::chrono::milliseconds duration)
{
    WaitUntil([] { return false; }, duration);
}

// WaitUntil for a condition that asks the page: checked every 50 ms, so
// polling does not flood it.
inline bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    return WaitUntil([&] {
        if (condition()) return true;
        Pump(std::chrono::milliseconds(50));
        return false;
    }, timeout);
}

}  // namespace testing_support
