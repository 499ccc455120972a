#pragma once
// Whether a registration names the application key the server runs with. The comparison takes
// the same time wherever the given key differs, so timing says nothing about the key; an empty
// key accepts nothing.
#include <string>
#include <string_view>

namespace server {

class AppKeyCheck {
public:
    explicit AppKeyCheck(std::string key) : key(std::move(key)) {}

    bool accepts(std::string_view given) const;

private:
    std::string key;
};

}  // namespace server
