/*
 * Draws a two-state switch out of two sprites and keeps no state of its own. build adds the
 * sprites under fixed names, and apply finds them again by those names, so a row must go through
 * build before apply has an effect.
 */
#include "menus/SwitchLook.h"

#include "platform/render/Sprite.h"

using namespace platform;

namespace SwitchLook {
namespace {

const Color3B kDeep(45, 78, 102);
const Color3B kLight(91, 116, 139);

} // namespace

void build(Node* row, bool on) {
    Ref<Sprite> track = Sprite::createWithSpriteFrameName("slider_track.png");
    track->setName("track");
    row->addChild(track);
    Ref<Sprite> thumb = Sprite::createWithSpriteFrameName("ellipse.png");
    thumb->setName("thumb");
    thumb->setScale(0.31f);
    track->addChild(thumb);
    // The first look comes from apply too, so it cannot drift from later ones.
    apply(row, on);
}

void apply(Node* row, bool on) {
    Node* track = row->getChildByName("track");
    if (!track) return;
    track->setNormalizedPosition(Vec2(on ? 0.9f : 0.925f, 0.5f));
    track->setColor(on ? kDeep : kLight);
    if (Node* thumb = track->getChildByName("thumb")) {
        // Measured on the track, the knob's parent: three quarters along for on, one quarter for
        // off.
        thumb->setNormalizedPosition(Vec2(on ? 0.75f : 0.25f, 0.5f));
        thumb->setColor(on ? kLight : kDeep);
    }
}

}  // namespace SwitchLook
