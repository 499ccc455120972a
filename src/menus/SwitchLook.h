#pragma once
// The on/off switch of the settings and quick-draw popups: a track ("track") inside a touch area
// the size of its row, with a knob ("thumb") on the track. The knob jumps to the other end and
// both change colour when the setting changes; there is no animation.
#include "platform/scene/Node.h"

namespace SwitchLook {

// Adds the track and knob to the row in the look of the setting.
void build(platform::Node* row, bool on);
// Moves and recolours the row's track and knob for the setting.
void apply(platform::Node* row, bool on);

}  // namespace SwitchLook
