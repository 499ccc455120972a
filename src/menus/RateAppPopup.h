#pragma once
// Asks the player to rate the game. Its button sends the player to the store's rating page and
// remembers it, which ends every automatic offer; the popup stays open until closed.
#include <string>

#include "ui/CPopup.h"

class BaseScene;

class RateAppPopup : public CPopup {
public:
    static platform::Ref<RateAppPopup> createPopup(BaseScene* scene);
    bool initPopup(BaseScene* scene);

    void onClick(platform::Node* sender) override;
    void onNewCustomEvent(const std::string& name) override;
    void onHide() override;
};
