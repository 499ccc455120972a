#pragma once
// Who made the game and whose material and libraries it uses. Pushed over the help screen; its
// back button and the back key take it off again. Owned by the Director's screen stack.
#include <string>
#include <vector>

#include "app/screen/BaseScene.h"

class CreditsScene : public BaseScene {
public:
    struct Block {
        const char* heading;
        const char* name;
        const char* detail;  // null: none
    };
    // Top to bottom.
    static const std::vector<Block>& blocks();

    static platform::Ref<CreditsScene> createScene();
    bool init() override;

    void onClick(platform::Node* sender) override;
    void onActionBack() override;
    void onNewCustomEvent(const std::string& name) override;

protected:
    void relayout() override;

private:
    // The blocks under the top bar, drawn smaller when the screen is short.
    void addList();
};
