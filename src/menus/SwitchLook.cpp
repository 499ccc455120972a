#include "menus/SwitchLook.h"

#include "platform/render/Sprite.h"

using namespace platform;

namespace SwitchLook {
namespace {

// On: the game's blue accent with a white knob, clearly lit in both themes. Off: a slate track
// with a deep knob. The track stays put; only the knob crosses it.
const Color3B kOnTrack(46, 133, 204);
const Color3B kOnThumb(252, 255, 245);
const Color3B kOffTrack(91, 116, 139);
const Color3B kOffThumb(45, 78, 102);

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
    track->setNormalizedPosition(Vec2(0.9f, 0.5f));
    track->setColor(on ? kOnTrack : kOffTrack);
    if (Node* thumb = track->getChildByName("thumb")) {
        thumb->setNormalizedPosition(Vec2(on ? 0.75f : 0.25f, 0.5f));
        thumb->setColor(on ? kOnThumb : kOffThumb);
    }
}

}  // namespace SwitchLook
