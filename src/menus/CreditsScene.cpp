/*
 * Draws the credits as one node named "credits" under the top bar. addList() makes the labels,
 * measures them, and derives from the free height first the gap between blocks and then, if that
 * is not enough, a scale for the whole node. init() and relayout() both go through it, so a
 * changed screen size leads to a full rebuild and not to moved labels.
 */
#include "menus/CreditsScene.h"

#include <algorithm>

#include "app/services/Navigation.h"
#include "app/services/SoundManager.h"
#include "ui/CButton.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"

using namespace platform;

namespace {

// Room kept on either side of a line; a longer one is drawn smaller to fit.
constexpr float kSideMargin = 30;
// Space between two blocks.
constexpr float kMinGap = 14;
// Keeps a tall screen from spreading the blocks too far apart; the space left over stays at the
// bottom.
constexpr float kMaxGap = 110;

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
        {"Fonts", "Dosis and Roboto", "Edgar Tolentino et al., OFL 1.1; Google, Apache License 2.0"},
        {"Special Credits", "SDL2, Boost.Beast, OpenSSL, pugixml, RapidJSON", "the libraries the game is built on"},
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
    const float w = visibleSize.width;
    const float barY = getTopBarItemY();

    addTopBarButtons();
    Ref<CLabel> title = CLabel::create("CREDITS", 54, fonts::kExtraBold);
    title->setColor(color);
    title->setPosition(w / 2, barY);
    // The title hangs on the top bar, outside the node that relayout() replaces.
    topBar->addChild(title);
    addList();
    return true;
}

void CreditsScene::relayout() {
    // The list holds no state: it is made again for the new height.
    if (Node* old = mainLayer->getChildByName("credits")) old->removeFromParent(true);
    // Runs after the old node is gone, so that a lookup of "credits" finds the current list.
    addList();
}

void CreditsScene::addList() {
    const uint32_t color = GameManager::getThemeForegroundColor(colorTheme).packed();
    const float w = visibleSize.width, h = visibleSize.height;

    // The blocks stack from under the top bar with even gaps; on a short screen the whole list
    // is drawn smaller so that it still fits above the bottom edge.
    const float top = h - topBarHeight - 20;
    const float bottom = 0.04f * h;
    Ref<Node> list = Node::create();
    list->setName("credits");
    // Anchored at its top centre, so that scaling the list leaves its upper edge under the bar.
    list->setAnchorPoint(Vec2(0.5f, 1));
    // Labels grouped by block, so the gap goes between blocks and not between the lines of one.
    // The plain pointers stay valid because list owns the labels.
    std::vector<std::vector<Node*>> lines;
    float textHeight = 0;
    for (const Block& block : blocks()) {
        std::vector<Node*> blockLines;
        const struct {
            const char* text;
            float size;
            const char* font;
        } parts[] = {{block.heading, 40, fonts::kRegular},
                     {block.name, 50, fonts::kBold},
                     {block.detail, 30, fonts::kBold}};
        for (const auto& part : parts) {
            if (!part.text) continue;
            Ref<CLabel> label = CLabel::create(part.text, part.size, part.font);
            label->setColor(color);
            label->setAnchorPoint(Vec2(0.5f, 1));
            fitWidth(label, w - 2 * kSideMargin);
            list->addChild(label);
            blockLines.push_back(label);
            // The bounding box includes the scale from fitWidth(), which the content size would
            // not.
            textHeight += label->getBoundingBox().size.height;
        }
        lines.push_back(blockLines);
    }
    // Six blocks have five gaps; the minimum of 1 avoids a division by zero with a single block.
    const float gaps = static_cast<float>(lines.size() > 1 ? lines.size() - 1 : 1);
    // With 1000 of room and 700 of text, five gaps get 60 each. With 960 of text they would get 8,
    // which is raised to 14; the list is then too high and is scaled below.
    const float gap = std::clamp((top - bottom - textHeight) / gaps, kMinGap, kMaxGap);
    // The first pass stacks downwards from 0, so every y after the first line is negative.
    float y = 0;
    for (const auto& blockLines : lines) {
        for (Node* line : blockLines) {
            line->setPosition(w / 2, y);
            y -= line->getBoundingBox().size.height;
        }
        y -= gap;
    }
    // The loop also put a gap after the last block, which is added back. In the example of 700 and
    // gaps of 60, y ends at -1060 and the height is 1000.
    const float height = -(y + gap);
    list->setContentSize(Size(w, height));
    // Lifts the lines into the node's own box, from 0 at its bottom to height at its top, so that
    // the anchor and scale act on what is drawn.
    for (const Ref<Node>& line : list->getChildren()) line->setPositionY(line->getPositionY() + height);
    list->setPosition(w / 2, top);
    // 960 of text with five gaps of 14 makes 1030, which in 1000 of room is drawn at about 0.97.
    if (height > top - bottom) list->setScale((top - bottom) / height);
    mainLayer->addChild(list);
}

void CreditsScene::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    if (sender->getName() == "back") {
        onActionBack();
        return;
    }
    BaseScene::onClick(sender);
}

void CreditsScene::onActionBack() {
    SoundManager::getInstance()->playSound("click.mp3");
    Navigation::back();
}

void CreditsScene::onNewCustomEvent(const std::string&) {}
