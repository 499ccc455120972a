#include "menus/CreditsScene.h"

#include <algorithm>

#include "app/Navigation.h"
#include "app/SoundManager.h"
#include "ui/CButton.h"
#include "ui/CLabel.h"

using namespace platform;

namespace {

// Room kept on either side of a line; a longer one is drawn smaller to fit.
constexpr float kSideMargin = 30;

void fitWidth(Node* label, float width) {
    const float w = label->getContentSize().width;
    if (w > width) label->setScale(width / w);
}

} // namespace

const std::vector<CreditsScene::Block>& CreditsScene::blocks() {
    // From assets/LICENSES.md: what the game ships and under which licence.
    static const std::vector<Block> list = {
        {"A Production By", "The Tessaly Team", nullptr},
        {"Music and Sound Effects by", "The Tessaly Team", "synthesised for the game, encoded with SoX and LAME"},
        {"Emojis by", "Twemoji", "Twitter, Inc and contributors, CC BY 4.0"},
        {"Icons by", "Pictogrammers", "Material Design Icons, Apache License 2.0"},
        {"Fonts", "Dosis and Roboto", "SIL Open Font License 1.1, Apache License 2.0"},
        {"Special Credits", "SDL2, Boost.Beast, pugixml, RapidJSON", "the libraries the game is built on"},
    };
    return list;
}

Ref<CreditsScene> CreditsScene::createScene() {
    Ref<CreditsScene> scene(new CreditsScene());
    if (!scene->init()) return nullptr;
    scene->setTag(Navigation::sceneTag(Navigation::Screen::Credits));
    return scene;
}

bool CreditsScene::init() {
    if (!BaseScene::init()) return false;
    const uint32_t color = GameManager::getThemeForegroundColor(colorTheme).packed();
    const float w = visibleSize.width, h = visibleSize.height;
    const float barY = getTopBarItemY();

    struct Item {
        const char* frame;
        const char* name;
        float x;
    };
    for (const Item& item : {Item{"back.png", "back", 80}, Item{"menu.png", "settings", w - 80}}) {
        Ref<CButton> button = CButton::create(item.frame, color);
        if (!button) continue;
        button->setPosition(item.x, barY);
        button->setOverStateScale(1.05f);
        button->addClickListener([this](Node* sender) { onClick(sender); }, item.name);
        topBar->addChild(button);
    }
    Ref<CLabel> title = CLabel::create("CREDITS", 54, "fonts/Dosis-ExtraBold.ttf");
    title->setColor(color);
    title->setPosition(w / 2, barY);
    topBar->addChild(title);

    // The blocks share the height between the top bar and the bottom edge evenly.
    const std::vector<Block>& list = blocks();
    const float top = h - topBarHeight - 60;
    const float bottom = 0.05f * h + 110;
    const float step = list.size() > 1 ? (top - bottom) / static_cast<float>(list.size() - 1) : 0;
    float y = top;
    for (const Block& block : list) {
        Ref<CLabel> heading = CLabel::create(block.heading, 40, "fonts/Dosis-Regular.ttf");
        heading->setColor(color);
        heading->setPosition(w / 2, y);
        fitWidth(heading, w - 2 * kSideMargin);
        mainLayer->addChild(heading);

        Ref<CLabel> name = CLabel::create(block.name, 50, "fonts/Dosis-Bold.ttf");
        name->setColor(color);
        name->setAnchorPoint(Vec2(0.5f, 1));
        fitWidth(name, w - 2 * kSideMargin);
        name->setPosition(w / 2, heading->getBoundingBox().getMinY());
        mainLayer->addChild(name);

        if (block.detail) {
            Ref<CLabel> detail = CLabel::create(block.detail, 30, "fonts/Dosis-Bold.ttf");
            detail->setColor(color);
            detail->setAnchorPoint(Vec2(0.5f, 1));
            fitWidth(detail, w - 2 * kSideMargin);
            detail->setPosition(w / 2, name->getBoundingBox().getMinY());
            mainLayer->addChild(detail);
        }
        y -= step;
    }
    return true;
}

void CreditsScene::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    if (sender->getName() == "back") {
        onActionBack();
        return;
    }
    BaseScene::onClick(sender);
}

void CreditsScene::onBackButtonPressed() {
    if (GameManager::getInstance()->getUserIntractionEnabled()) onActionBack();
}

void CreditsScene::onActionBack() {
    SoundManager::getInstance()->playSound("click.mp3");
    Navigation::back();
}

void CreditsScene::onNewCustomEvent(const std::string&) {}
