#pragma once
// The main menu: the logo, three large buttons (quick play against bots, the pass-and-play
// set-up, the challenges) and a row of small ones (rate, help, more apps, share, theme). Each
// time it has finished appearing it decides whether to open the help screen (the very first
// home screen of the first launch) or to offer the rate-app popup (third and seventh launch).
// The back key ends the app. Owned by the Director's screen stack.
#include <string>

#include "app/screen/BaseScene.h"

class HomeScene : public BaseScene {
public:
    static platform::Ref<HomeScene> createScene();
    bool init() override;

    void onClick(platform::Node* sender) override;
    void onActionChangeTheme();
    void onActionBack() override;
    void onNewCustomEvent(const std::string& name) override;
    void onEnterTransitionDidFinish() override;

private:
    void relayout() override;
    void layOut();
    void addLogos();
    void addLargeButtons();
    void addSmallButtons();
};
