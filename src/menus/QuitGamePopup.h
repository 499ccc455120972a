#pragma once
// Asks before the game closes from the home screen (the back key there): YES closes it, NO or
// the close button keep playing.
#include "ui/CPopup.h"

class BaseScene;

class QuitGamePopup : public CPopup {
public:
    static platform::Ref<QuitGamePopup> createPopup(BaseScene* scene);
    bool initPopup(BaseScene* scene);

    void onClick(platform::Node* sender) override;
    void onHide() override;
};
