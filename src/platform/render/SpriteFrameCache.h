#pragma once
// The registry of sprite frames by name, filled from sheet frame lists.
//
// A sheet is a ".png" texture plus a ".plist" frame list written by the sheet packer
// (tools/). The frame list is an XML property list of exactly this shape:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <plist version="1.0">
//   <dict>
//     <key>texture</key>  <string>game-assets-1.png</string>   (relative to the .plist's folder)
//     <key>frames</key>
//     <dict>
//       <key>hexa.png</key>                                    (the frame name the game uses)
//       <dict>
//         <key>x</key> <integer>2</integer>      left edge in the texture, pixels
//         <key>y</key> <integer>2</integer>      top edge in the texture, pixels (y down)
//         <key>w</key> <integer>180</integer>    width of the picture as drawn, pixels
//         <key>h</key> <integer>162</integer>    height of the picture as drawn, pixels
//         optional keys:
//         <key>rotated</key> <true/>             stored turned 90 degrees clockwise, so it
//                                                occupies h pixels across and w down
//         <key>offsetX</key> <real>0</real>      centre of the trimmed picture minus centre of
//         <key>offsetY</key> <real>0</real>      the untrimmed one, pixels, y up
//         <key>sourceW</key> <integer>184</integer>  untrimmed size, pixels (default w and h)
//         <key>sourceH</key> <integer>166</integer>
//       </dict>
//       ...
//     </dict>
//   </dict>
//   </plist>
//
// Numbers may be <integer> or <real>. A missing "texture" means the .plist's own name with
// ".png". Frames are 2 pixels per design unit (the content scale factor).
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/render/SpriteFrame.h"

namespace platform {

class SpriteFrameCache {
public:
    static SpriteFrameCache& getInstance();

    // Reads the frame list and registers its frames, loading the texture through the
    // TextureCache (an already loaded texture, e.g. from an asynchronous load, is reused).
    // False, with a message, when the list or its texture cannot be read.
    bool addSpriteFramesWithFile(const std::string& plistName);
    bool addSpriteFramesWithFile(const std::string& plistName, Texture* texture);

    // The same for a frame list held in memory, drawn from the given texture; name is the
    // list's name in messages.
    bool addSpriteFramesWithData(const std::string& data, Texture* texture, const std::string& name);

    void addSpriteFrame(SpriteFrame* frame, const std::string& name);

    // Null when unknown; each unknown name is reported once on standard error.
    SpriteFrame* getSpriteFrameByName(const std::string& name);
    bool hasSpriteFrame(const std::string& name) const;
    std::vector<std::string> getSpriteFrameNames() const;

    // Names asked for that were not there, in the order first asked.
    const std::vector<std::string>& getMissingFrameNames() const { return missingOrder; }

    void removeSpriteFrames();

private:
    SpriteFrameCache() = default;

    std::unordered_map<std::string, Ref<SpriteFrame>> frames;
    std::unordered_set<std::string> missing;
    std::vector<std::string> missingOrder;
};

} // namespace platform
