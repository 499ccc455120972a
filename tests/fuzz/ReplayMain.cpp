// Runs a fuzz target over files instead of a fuzzing engine: every file named, and every file in
// every folder named, goes through the target once. The test suite runs each target over its
// committed corpus this way, so an input that once failed keeps being tried. A named path that
// is missing, or a folder with no files, fails the run: a corpus that is not there tests nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool runFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the file's size, so reading past the end is caught as it would be by
    // the engine.
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(data.data(), data.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
        return 2;
    }
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            std::vector<std::filesystem::path> entries;
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file()) entries.push_back(entry.path());
            }
            if (entries.empty()) {
                std::fprintf(stderr, "%s holds no inputs\n", path.c_str());
                return 1;
            }
            std::sort(entries.begin(), entries.end());
            for (const auto& e : entries) {
                if (!runFile(e)) return 1;
                ++files;
            }
        } else if (!runFile(path)) {
            return 1;
        } else {
            ++files;
        }
    }
    std::printf("%d inputs ran\n", files);
    return 0;
}
