#pragma once
// What every fuzz target shares: a check that stops the run with a message (the fuzzing engine
// then keeps the input that failed), and a scratch folder for targets that go through files.
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition)                                                                 \
    do {                                                                                      \
        if (!(condition)) {                                                                   \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

namespace fuzz {

// A folder of this process's own, in memory when the machine has /dev/shm (every settings
// write is flushed to the disk, which would slow a run to a crawl on a real disk).
const std::string& scratchFolder();

}  // namespace fuzz
