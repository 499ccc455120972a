#pragma once
// Running the game: in a real window (mouse = touch, Esc/Backspace = back, Alt = screenshot,
// minimise/restore = background/foreground), or headless on a software frame driven by a
// script or by the game itself. Both return the program's exit status.
#include "platform/run/Application.h"

namespace platform {

// Applies the options every mode shares: asset and data folders, the server address.
// False with a message when a folder is unusable.
bool applyRunOptions(const RunOptions& options, std::string& error);

int runInWindow(const RunOptions& options, Application& app);
int runHeadless(const RunOptions& options, Application& app);

// Longest frame the window runner passes on: a stall does not make animations jump.
constexpr float kMaxFrameDelta = 0.1f;

} // namespace platform
