#pragma once
// Text that reaches the game from outside it (a player's name, id or country in a server
// message, or read back from the recent-opponents file) goes through here before any screen,
// file or layout sees it.
#include <cstddef>
#include <string>

namespace protocol {

// The text cut to at most maxBytes of UTF-8 (never inside a character), with every control
// character (NUL, line breaks and tabs included), non-character and malformed byte replaced by
// U+FFFD, so that nothing in it can break a line, end a C string or make an unreadable file.
std::string cleanOutsideText(const std::string& text, std::size_t maxBytes);

}  // namespace protocol
