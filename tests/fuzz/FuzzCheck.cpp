/*
 * Creates a uniquely named folder on the first call and returns that same folder for the rest of
 * the process.
 */
#include "FuzzCheck.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fuzz {

const std::string& scratchFolder() {
    static const std::string folder = [] {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string tmpl = (base / "tessaly-fuzz-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so tmpl then holds the real path.
        FUZZ_CHECK(::mkdtemp(tmpl.data()) != nullptr);
        return tmpl;
    }();
    return folder;
}

}  // namespace fuzz
