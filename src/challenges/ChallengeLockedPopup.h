#pragma once
// The notice shown when the player taps a challenge that is still locked: it names the challenge
// and says that the earlier ones come first. Only closes; stores nothing.
#include <string>

#include "ui/CPopup.h"

class BaseScene;

class ChallengeLockedPopup : public CPopup {
public:
    // index: the 0-based challenge. Null when the popup cannot be built.
    static platform::Ref<ChallengeLockedPopup> createPopup(BaseScene* scene, int index);
    bool initPopup(BaseScene* scene, int index);

    void onClick(platform::Node* sender) override;
    void onHide() override;
    void onNewCustomEvent(const std::string& name) override;
};
