/*
 * Writes a node tree as JSON by appending to one string that is passed down the recursion.
 * dumpSceneJson writes the scene's tag and the visible size, then embeds what dumpNodeJson
 * returns, which is either null or the tree that appendNode walks depth first. Node text and
 * numbers go through appendString and appendNumber, so escaping and number format are settled in
 * one place.
 */
#include "platform/run/TreeDump.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "platform/render/Label.h"
#include "platform/render/Sprite.h"
#include "platform/scene/Director.h"
#include "platform/scene/Scene.h"
#include "platform/ui/ImageView.h"

namespace platform {

namespace {

void appendString(std::string& out, const std::string& s) {
    out += '"';
    // Read as unsigned, so bytes of 0x80 and up don't turn negative and pass the control-character
    // test; UTF-8 text goes out unchanged.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

void appendNumber(std::string& out, double v) {
    // JSON has no notation for NaN or infinity, so both are written as 0.
    if (!std::isfinite(v)) v = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    out += buf;
}

void appendNode(std::string& out, Node* n) {
    out += "{\"type\":";
    appendString(out, nodeTypeName(*n));
    out += ",\"name\":";
    appendString(out, n->getName());
    out += ",\"tag\":";
    appendNumber(out, n->getTag());
    Rect box = n->getNodeToWorldTransform().apply(Rect(Vec2(), n->getContentSize()));
    out += ",\"box\":[";
    appendNumber(out, box.origin.x);
    out += ',';
    appendNumber(out, box.origin.y);
    out += ',';
    appendNumber(out, box.size.width);
    out += ',';
    appendNumber(out, box.size.height);
    out += "],\"visible\":";
    out += n->isVisible() ? "true" : "false";
    out += ",\"opacity\":";
    appendNumber(out, n->getOpacity());
    Color3B c = n->getColor();
    out += ",\"color\":[";
    appendNumber(out, c.r);
    out += ',';
    appendNumber(out, c.g);
    out += ',';
    appendNumber(out, c.b);
    out += ']';
    if (auto* label = dynamic_cast<Label*>(n)) {
        out += ",\"text\":";
        appendString(out, label->getString());
    }
    // Stays empty, and the key is left out, unless the node is a Sprite with a frame name or an
    // ImageView whose texture comes from a Plist.
    std::string frame;
    if (auto* sprite = dynamic_cast<Sprite*>(n)) frame = sprite->getSpriteFrameName();
    else if (auto* image = dynamic_cast<ImageView*>(n))
        if (image->getTextureResType() == Widget::TextureResType::Plist) frame = image->getTextureFile();
    if (!frame.empty()) {
        out += ",\"frame\":";
        appendString(out, frame);
    }
    out += ",\"children\":[";
    bool first = true;
    for (const Ref<Node>& child : n->getChildren()) {
        if (!first) out += ',';
        first = false;
        appendNode(out, child.get());
    }
    out += "]}";
}

} // namespace

std::string nodeTypeName(const Node& node) {
    const char* mangled = typeid(node).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // Falls back to the mangled name when demangling fails. The string copies the characters, so
    // the malloc'd buffer can be freed next; freeing null does nothing.
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    auto colons = name.rfind("::");
    // Skips both colons: "platform::Sprite" gives "Sprite".
    if (colons != std::string::npos) name = name.substr(colons + 2);
    return name;
}

std::string dumpNodeJson(Node* node) {
    std::string out;
    if (node) appendNode(out, node);
    else out = "null";
    return out;
}

std::string dumpSceneJson(Scene* scene) {
    std::string out = "{\"scene\":";
    if (scene) appendNumber(out, scene->getTag());
    else out += "null";
    Size v = Director::getInstance()->getVisibleSize();
    out += ",\"visibleSize\":[";
    appendNumber(out, v.width);
    out += ',';
    appendNumber(out, v.height);
    out += "],\"root\":";
    out += dumpNodeJson(scene);
    out += "}\n";
    return out;
}

} // namespace platform
