// The settings store: any settings file loads without harm; once loaded, saving and loading
// again gives the same file and never one that is set aside.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "platform/storage/FileSystem.h"
#include "platform/storage/KeyValueStore.h"

using platform::FileSystem;
using platform::KeyValueStore;

namespace {

std::string readBack(const std::string& path) {
    std::string text;
    FUZZ_CHECK(FileSystem::readFile(path, text));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::scratchFolder() + "/settings.json";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
    FUZZ_CHECK(std::fclose(f) == 0);

    std::string first;
    {
        KeyValueStore store(path);
        if (!store.getSetAsidePath().empty()) {
            std::remove(store.getSetAsidePath().c_str());
            return 0;
        }
        // A file that loads is a table of settings and nothing more: JSON text has no NUL byte.
        FUZZ_CHECK(std::memchr(data, 0, size) == nullptr);
        FUZZ_CHECK(store.flush());
        first = readBack(path);
    }
    KeyValueStore again(path);
    FUZZ_CHECK(again.getSetAsidePath().empty());
    FUZZ_CHECK(again.flush());
    FUZZ_CHECK(readBack(path) == first);
    std::remove(path.c_str());
    return 0;
}
