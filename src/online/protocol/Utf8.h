#pragma once
// A strict UTF-8 check for text that came from the other end of the line. Overlong forms,
// surrogates and code points above U+10FFFF are rejected, as a JSON peer must not send them.
#include <string_view>

namespace protocol {

bool isValidUtf8(std::string_view text);

}  // namespace protocol
