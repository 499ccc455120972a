#pragma once
// The "MENU" popup behind every top bar's settings button: switches for sound effects, music and
// quick draw. Each switch stores its setting at once, redraws itself and reports the change.
#include <string>

#include "ui/CPopup.h"

class BaseScene;

class SettingsPopup : public CPopup {
public:
    static platform::Ref<SettingsPopup> createPopup(BaseScene* scene);
    bool initPopup(BaseScene* scene);

    void onClick(platform::Node* sender) override;
    void onNewCustomEvent(const std::string& name) override;
    void onHide() override;
};
