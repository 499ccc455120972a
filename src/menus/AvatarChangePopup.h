#pragma once
// The choice of the online profile's avatar from a grid of all avatars, six a row. Picking one
// stores it, gives the player a new generated name to go with it (unless they chose their own),
// moves the ring onto it and tells the screen underneath ("avatar_change"). Opened from the
// lobby's profile disc; it stays open until closed.
#include <string>

#include "platform/base/Geometry.h"
#include "ui/CPopup.h"

class BaseScene;

class CLabel;

class AvatarChangePopup : public CPopup {
public:
    // The body fits the title, the name and five rows of avatars, with the room under the last
    // row that the title has above it.
    static constexpr float kWidth = 650;
    static constexpr float kHeight = 745;
    static constexpr float kFirstRowDown = 238;  // the first row's centre under the top edge
    static constexpr float kRowStep = 100;
    // Where avatar i sits on the popup.
    static platform::Vec2 gridPosition(int i);

    static platform::Ref<AvatarChangePopup> createPopup(BaseScene* scene);
    bool initPopup(BaseScene* scene);
    void onClick(platform::Node* sender) override;
    void onNewCustomEvent(const std::string& name) override;
    void onHide() override;

    platform::Sprite* getSelectionRing() const { return selectionRing; }
    CLabel* getNameLabel() const { return nameLabel; }

private:
    void placeRing(platform::Vec2 at);

    platform::Sprite* selectionRing = nullptr;
    CLabel* nameLabel = nullptr;
};
