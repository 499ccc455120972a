#pragma once
// The SDL side of Device, for the runner only.
#include <SDL.h>

#include "platform/host/Device.h"

namespace platform {

struct Device::Impl {
    // The window message boxes are shown over; null when it is gone.
    static void setWindow(SDL_Window* window);
};

} // namespace platform
