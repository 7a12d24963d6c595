#pragma once

#include <future>
#include <system_error>
#include <type_traits>

#include "platform/file_call_seam.h"

namespace morbelt {

// Starts work on a thread of its own and gives its outcome as a future. It
// runs here instead, done before this returns, while a file-call seam is set
// (so that the seam sees the calls in an order it can replay) or when no
// thread is to be had.
template <class Work> std::future<std::invoke_result_t<Work&>> start_beside(Work work) {
    using Outcome = std::invoke_result_t<Work&>;
    if (!file_call_seam_set()) {
        try {
            // A copy: work is still whole, should the thread not start.
            return std::async(std::launch::async, work);
        } catch (const std::system_error&) {
        }
    }
    std::promise<Outcome> done;
    if constexpr (std::is_void_v<Outcome>) {
        work();
        done.set_value();
    } else {
        done.set_value(work());
    }
    return done.get_future();
}

} // namespace morbelt
