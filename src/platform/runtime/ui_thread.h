// The window runtime's UI thread. Widgets may only be touched there; a call
// from another thread (the start-up worker) is carried over and waited for.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace qinglan::platform {

bool IsUiThread();

// Runs `work` on the UI thread and returns when it is done; runs it at once
// when already there.
void RunOnUiThread(const std::function<void()>& work);

// Same, for work that yields a value.
template <typename Work>
auto CallOnUiThread(Work&& work) -> decltype(work()) {
    using Result = decltype(work());
    if constexpr (std::is_void_v<Result>) {
        RunOnUiThread(std::forward<Work>(work));
    } else {
        Result result{};
        RunOnUiThread([&] { result = work(); });
        return result;
    }
}

// Lets the window messages that are waiting run once ("DoEvents"). On a thread
// other than the UI thread there is no window message to run.
void ProcessPendingMessages();

}  // namespace qinglan::platform
