/*
 * Turns asset names into paths of regular files by probing the disk on each call, against one
 * process-wide folder list that setAssetSearchPaths replaces whole.
 */
#include "platform/render/AssetPath.h"

#include <sys/stat.h>

namespace platform {

namespace {
std::vector<std::string>& searchPaths() {
    static std::vector<std::string> paths;
    return paths;
}

bool isReadableFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

void setAssetSearchPaths(std::vector<std::string> folders) { searchPaths() = std::move(folders); }

const std::vector<std::string>& getAssetSearchPaths() { return searchPaths(); }

std::string resolveAssetPath(const std::string& name) {
    if (name.empty()) return {};
    // An absolute name that is missing yields empty here and is not tried under the folders.
    if (name[0] == '/' || isReadableFile(name)) return isReadableFile(name) ? name : std::string();
    for (const auto& folder : searchPaths()) {
        std::string candidate = folder;
        // An empty folder entry gets no slash, so it cannot turn the name into an absolute path.
        if (!candidate.empty() && candidate.back() != '/') candidate += '/';
        candidate += name;
        if (isReadableFile(candidate)) return candidate;
    }
    return {};
}

} // namespace platform
