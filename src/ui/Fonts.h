#pragma once
// The game's three faces of its one typeface, as the asset paths every text is made with.

namespace fonts {

inline constexpr const char* kRegular = "fonts/Dosis-Regular.ttf";
inline constexpr const char* kBold = "fonts/Dosis-Bold.ttf";
inline constexpr const char* kExtraBold = "fonts/Dosis-ExtraBold.ttf";
// Figures that must read at a glance: its zero is a plain oval, not Dosis's dotted one.
inline constexpr const char* kDigits = "fonts/Roboto-Bold.ttf";

}  // namespace fonts
