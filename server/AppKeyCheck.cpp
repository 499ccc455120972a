#include "server/AppKeyCheck.h"

namespace server {

bool AppKeyCheck::accepts(std::string_view given) const {
    // Compared without an early exit, so the time taken says nothing about the key.
    unsigned char diff = given.size() == key.size() && !key.empty() ? 0 : 1;
    for (std::size_t i = 0; i < given.size() && !key.empty(); ++i) {
        diff |= static_cast<unsigned char>(given[i] ^ key[i % key.size()]);
    }
    return diff == 0;
}

}  // namespace server
