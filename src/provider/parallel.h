#pragma once

#include <cstddef>
#include <thread>
#include <vector>

namespace kelora::detail {

// Runs fn(i) for i in [0, n): part 0 on the calling thread, the others on helper threads that are
// joined before returning. For splitting one big parse over the cores; fn must not throw.
template <typename F> void runParallel(size_t n, F fn) {
    std::vector<std::thread> helpers;
    helpers.reserve(n > 0 ? n - 1 : 0);
    for (size_t i = 1; i < n; ++i)
        helpers.emplace_back([&fn, i] { fn(i); });
    if (n > 0)
        fn(0);
    for (std::thread& t : helpers)
        t.join();
}

} // namespace kelora::detail
