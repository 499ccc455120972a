#pragma once
// Offers quick draw (bots answer a move at once) early in the player's second match against
// bots: an on/off switch that stores the setting at each tap, and CLOSE. The match screen
// decides when to show it. Keeps no state: the switch reads and writes the stored setting.
#include <string>

#include "ui/CPopup.h"

class BaseScene;

class QuickDrawPopup : public CPopup {
public:
    static platform::Ref<QuickDrawPopup> createPopup(BaseScene* scene);
    bool initPopup(BaseScene* scene);

    void onClick(platform::Node* sender) override;
    void onNewCustomEvent(const std::string& name) override;
    void onHide() override;
};
