/*
 * Turns property-list frame lists into named sprite frames. The XML is first read into a plain
 * FrameList, where a bad frame is reported and dropped while a bad document fails the whole call.
 * addFrames then checks the rectangles against the texture and puts the frames in the map. Loading
 * from a file also finds the texture unless one is passed in. Lookups that miss are remembered, so
 * a name is reported once and not at every request.
 */
#include "platform/render/SpriteFrameCache.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/render/AssetPath.h"
#include "platform/render/TextureCache.h"

namespace platform {

namespace {

// w and h are the upright size even for a rotated frame. A sourceW or sourceH left at 0 means not
// given, and SpriteFrame::create then uses the trimmed size.
struct FrameEntry {
    std::string name;
    float x = 0, y = 0, w = 0, h = 0;
    bool rotated = false;
    float offsetX = 0, offsetY = 0, sourceW = 0, sourceH = 0;
};

struct FrameList {
    std::string texture;
    std::vector<FrameEntry> frames;
};

// The value node that follows a <key> inside a <dict>.
pugi::xml_node valueAfter(pugi::xml_node key) {
    // White space between the tags can be a text node, so siblings are passed over until an
    // element turns up. The result is an empty node when none follows.
    pugi::xml_node v = key.next_sibling();
    while (v && v.type() != pugi::node_element) v = v.next_sibling();
    return v;
}

// No texture is wider than this, nor any frame offset further: a larger value (or NaN, which
// fails every later comparison) would reach the rasteriser as an undrawable number.
constexpr double kMaxFrameValue = 16384;

bool readNumber(pugi::xml_node v, float* out) {
    std::string tag = v.name();
    if (tag != "integer" && tag != "real") return false;
    const char* text = v.child_value();
    char* end = nullptr;
    double d = std::strtod(text, &end);
    // end == text means that no number was found. The range test is negated so that NaN, which
    // fails the comparison, is refused as well; 16384 passes and 16385 does not.
    if (end == text || !(std::fabs(d) <= kMaxFrameValue)) return false;
    *out = float(d);
    return true;
}

bool parseFrame(pugi::xml_node dict, FrameEntry* e, std::string* why) {
    // Presence is tracked apart from the values, because an x or y of 0 is valid and looks the
    // same as a key that was left out.
    bool hasX = false, hasY = false, hasW = false, hasH = false;
    for (pugi::xml_node k = dict.child("key"); k; k = k.next_sibling("key")) {
        std::string key = k.child_value();
        pugi::xml_node v = valueAfter(k);
        if (!v) break;
        if (key == "rotated") {
            e->rotated = std::string(v.name()) == "true";
            continue;
        }
        float* slot = nullptr;
        bool* seen = nullptr;
        if (key == "x") slot = &e->x, seen = &hasX;
        else if (key == "y") slot = &e->y, seen = &hasY;
        else if (key == "w") slot = &e->w, seen = &hasW;
        else if (key == "h") slot = &e->h, seen = &hasH;
        else if (key == "offsetX") slot = &e->offsetX;
        else if (key == "offsetY") slot = &e->offsetY;
        else if (key == "sourceW") slot = &e->sourceW;
        else if (key == "sourceH") slot = &e->sourceH;
        // An unknown key is passed over before its value is read, so extra keys of other types do
        // not spoil the frame.
        if (!slot) continue;
        if (!readNumber(v, slot)) {
            *why = "'" + key + "' is not a number from -16384 to 16384";
            return false;
        }
        if (seen) *seen = true;
    }
    if (!(hasX && hasY && hasW && hasH)) {
        *why = "needs x, y, w and h";
        return false;
    }
    // Offsets may be negative, and a source size of 0 is allowed because it stands for not given;
    // w and h must be above 0.
    if (e->x < 0 || e->y < 0 || e->w <= 0 || e->h <= 0 || e->sourceW < 0 || e->sourceH < 0) {
        *why = "has an empty or negative rectangle";
        return false;
    }
    return true;
}

bool parseFrameList(const pugi::xml_document& doc, const std::string& path, FrameList* list,
                    std::string* why) {
    pugi::xml_node root = doc.child("plist").child("dict");
    if (!root) {
        *why = "no <plist><dict> at the top";
        return false;
    }
    // A 'frames' dictionary with nothing in it is accepted; only a list without one fails.
    bool sawFrames = false;
    for (pugi::xml_node k = root.child("key"); k; k = k.next_sibling("key")) {
        std::string key = k.child_value();
        pugi::xml_node v = valueAfter(k);
        if (!v) break;
        if (key == "texture" && std::string(v.name()) == "string") {
            list->texture = v.child_value();
        } else if (key == "frames" && std::string(v.name()) == "dict") {
            sawFrames = true;
            for (pugi::xml_node fk = v.child("key"); fk; fk = fk.next_sibling("key")) {
                pugi::xml_node fv = valueAfter(fk);
                if (!fv || std::string(fv.name()) != "dict") continue;
                FrameEntry e;
                e.name = fk.child_value();
                std::string frameWhy;
                if (!parseFrame(fv, &e, &frameWhy)) {
                    std::fprintf(stderr, "sprite sheet '%s': frame '%s' %s; skipped\n", path.c_str(),
                                 e.name.c_str(), frameWhy.c_str());
                    continue;
                }
                list->frames.push_back(std::move(e));
            }
        }
    }
    if (!sawFrames) {
        *why = "no 'frames' dictionary";
        return false;
    }
    return true;
}

// Registers the frames that lie inside the texture.
void addFrames(SpriteFrameCache& cache, const FrameList& list, Texture* texture,
               const std::string& plistName) {
    for (const FrameEntry& e : list.frames) {
        // A rotated 180 x 162 picture at (2, 2) covers 162 pixels across and 180 down, so it ends
        // at x 164 and y 182. A frame that ends exactly on the texture's edge still passes the
        // check below.
        Rect stored = e.rotated ? Rect(e.x, e.y, e.h, e.w) : Rect(e.x, e.y, e.w, e.h);
        if (stored.getMaxX() > texture->getPixelsWide() || stored.getMaxY() > texture->getPixelsHigh()) {
            std::fprintf(stderr, "sprite sheet '%s': frame '%s' lies outside its texture; skipped\n",
                         plistName.c_str(), e.name.c_str());
            continue;
        }
        auto frame = SpriteFrame::create(texture, stored, e.rotated, Vec2(e.offsetX, e.offsetY),
                                         Size(e.sourceW, e.sourceH));
        cache.addSpriteFrame(frame.get(), e.name);
    }
}

// The slash is kept so that a file name can be appended directly: "ui/a.plist" gives "ui/" and
// "a.plist" gives an empty string.
std::string folderOf(const std::string& name) {
    auto slash = name.find_last_of('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

} // namespace

SpriteFrameCache& SpriteFrameCache::getInstance() {
    static SpriteFrameCache cache;
    return cache;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plistName) {
    return addSpriteFramesWithFile(plistName, nullptr);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plistName, Texture* texture) {
    std::string path = resolveAssetPath(plistName);
    if (path.empty()) {
        std::fprintf(stderr, "sprite sheet: cannot find '%s'\n", plistName.c_str());
        return false;
    }
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_file(path.c_str());
    if (!r) {
        std::fprintf(stderr, "sprite sheet '%s': not readable XML: %s\n", plistName.c_str(), r.description());
        return false;
    }
    FrameList list;
    std::string why;
    if (!parseFrameList(doc, path, &list, &why)) {
        std::fprintf(stderr, "sprite sheet '%s': %s\n", plistName.c_str(), why.c_str());
        return false;
    }
    if (!texture) {
        std::string texName = list.texture;
        // Without a texture entry, "ui/a.plist" becomes "ui/a.png", which already carries its
        // folder. An entry "b.png" in the same list becomes "ui/b.png", and one that starts with
        // '/' is used as it stands.
        if (texName.empty()) {
            texName = plistName;
            auto dot = texName.find_last_of('.');
            if (dot != std::string::npos) texName.erase(dot);
            texName += ".png";
        } else if (texName[0] != '/') {
            texName = folderOf(plistName) + texName;
        }
        texture = TextureCache::getInstance().addImage(texName);
        if (!texture) {
            std::fprintf(stderr, "sprite sheet '%s': its texture '%s' cannot be loaded\n",
                         plistName.c_str(), texName.c_str());
            return false;
        }
    }
    addFrames(*this, list, texture, plistName);
    return true;
}

bool SpriteFrameCache::addSpriteFramesWithData(const std::string& data, Texture* texture,
                                               const std::string& name) {
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(data.data(), data.size());
    FrameList list;
    // This text holds only when the XML itself fails; parseFrameList overwrites it with its own
    // reason before it returns false.
    std::string why = std::string("not readable XML: ") + r.description();
    if (!r || !parseFrameList(doc, name, &list, &why)) {
        std::fprintf(stderr, "sprite sheet '%s': %s\n", name.c_str(), why.c_str());
        return false;
    }
    addFrames(*this, list, texture, name);
    return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    frame->setName(name);
    // A later frame with the same name replaces the earlier one here, but a sprite that already
    // shows the earlier one holds its own reference and keeps it.
    frames[name] = frame;
    missing.erase(name);
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) {
    auto it = frames.find(name);
    if (it != frames.end()) return it->second.get();
    // insert() reports true only for a name not yet in the set, which limits both the message and
    // the ordered list to the first request.
    if (missing.insert(name).second) {
        missingOrder.push_back(name);
        std::fprintf(stderr, "sprite frame '%s' is not in any loaded sheet; it draws nothing\n",
                     name.c_str());
    }
    return nullptr;
}

bool SpriteFrameCache::hasSpriteFrame(const std::string& name) const { return frames.count(name) != 0; }

std::vector<std::string> SpriteFrameCache::getSpriteFrameNames() const {
    std::vector<std::string> names;
    names.reserve(frames.size());
    for (const auto& kv : frames) names.push_back(kv.first);
    // The map has no fixed order, so the names are sorted to give the same list each time.
    std::sort(names.begin(), names.end());
    return names;
}

// Sprites keep their frames through their own references. Forgetting the missing names as well
// lets them be reported again.
void SpriteFrameCache::removeSpriteFrames() {
    frames.clear();
    missing.clear();
    missingOrder.clear();
}

} // namespace platform
