#include "ui/Toast.h"

#include <algorithm>

#include "platform/actions/Actions.h"
#include "platform/scene/Director.h"
#include "platform/scene/Scene.h"
#include "platform/ui/ImageView.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"

using namespace platform;

namespace toast {

namespace {
constexpr int kZOrder = 100;  // above popups
constexpr float kFadeSeconds = 0.3f;
}  // namespace

Node* show(const std::string& text) {
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) return nullptr;
    if (Node* old = scene->getChildByName(kName)) old->removeFromParent();
    const Size visible = scene->getContentSize();
    Ref<ImageView> band = ImageView::create("square.png", Widget::TextureResType::Plist);
    if (!band) return nullptr;
    Ref<CLabel> label = CLabel::create(text, 32, fonts::kBold);
    label->setColor(Color3B::white());
    const float widest = 0.9f * visible.width;
    const Size textSize = label->getContentSize();
    const float scale = textSize.width + 60 > widest ? (widest - 60) / textSize.width : 1;
    label->setScale(scale);
    band->setScale9Enabled(true);
    band->setContentSize(Size(std::min(widest, textSize.width * scale + 60), textSize.height + 30));
    band->setColor(Color3B(40, 44, 52));
    band->setOpacity(230);
    band->setCascadeOpacityEnabled(true);
    band->setName(kName);
    band->setPosition(visible.width / 2, 0.12f * visible.height);
    label->setNormalizedPosition(Vec2(0.5f, 0.5f));
    band->addChild(label);
    scene->addChild(band, kZOrder);
    band->runAction(Sequence::create({
        DelayTime::create(kSeconds),
        FadeTo::create(kFadeSeconds, 0),
        RemoveSelf::create(),
    }));
    return band;
}

}  // namespace toast
