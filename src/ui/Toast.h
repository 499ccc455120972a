#pragma once
// A short line of news near the bottom of the running screen ("Copied", "Screenshot saved"): a
// dark rounded band that fades out after two seconds. It goes where it covers none of the
// screen's buttons, as near the bottom as it can. A new toast replaces the one showing.
#include <string>

namespace platform {
class Node;
}

namespace toast {

constexpr const char* kName = "toast";
constexpr float kSeconds = 2.0f;

// On the running screen; nothing when no screen runs. Returns the toast's node.
platform::Node* show(const std::string& text);

}  // namespace toast
