#pragma once
// Where image, sheet and font names are looked up. The runner sets the asset folders once at
// start-up (from --assets or the folder found next to the program); everything in the render
// layer resolves names such as "pListFiles/game-assets-1.png" through here.
#include <string>
#include <vector>

namespace platform {

void setAssetSearchPaths(std::vector<std::string> folders);
const std::vector<std::string>& getAssetSearchPaths();

// The readable file for a name: the name itself when it is absolute or exists as given,
// else the first asset folder that holds it. Empty when nothing is found.
std::string resolveAssetPath(const std::string& name);

} // namespace platform
