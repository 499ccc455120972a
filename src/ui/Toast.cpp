#include "ui/Toast.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/actions/Actions.h"
#include "platform/scene/Director.h"
#include "platform/scene/Scene.h"
#include "platform/ui/ImageView.h"
#include "ui/CButton.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"

using namespace platform;

namespace toast {

namespace {
constexpr int kZOrder = 100;  // above popups
constexpr float kFadeSeconds = 0.3f;
constexpr float kUsualY = 0.12f;     // of the visible height: the band's centre where nothing is
constexpr float kClearance = 12;     // between the band and a button, and the screen's edges

using Span = std::pair<float, float>;  // bottom and top, in screen units

// The heights taken by the showing buttons under the node that reach into [left, right].
void buttonSpans(const Node& node, float left, float right, std::vector<Span>& spans) {
    if (!node.isVisible()) return;
    if (dynamic_cast<const CButton*>(&node)) {
        const Size size = node.getContentSize();
        const Rect box = node.getNodeToWorldTransform().apply(Rect(0, 0, size.width, size.height));
        if (box.getMaxX() > left && box.getMinX() < right) spans.emplace_back(box.getMinY(), box.getMaxY());
    }
    for (const Ref<Node>& child : node.getChildren()) buttonSpans(*child, left, right, spans);
}

// The centre height nearest the usual one at which a band of that size covers no button; the
// usual one when there is no such place.
float clearY(const Scene& scene, Size band) {
    const Size visible = scene.getContentSize();
    const float usual = kUsualY * visible.height;
    std::vector<Span> spans;
    buttonSpans(scene, (visible.width - band.width) / 2 - kClearance, (visible.width + band.width) / 2 + kClearance,
                spans);
    std::sort(spans.begin(), spans.end());
    spans.emplace_back(visible.height, visible.height);  // the top edge closes the last gap
    float best = usual, bestDistance = -1;
    float below = 0;  // the top of the highest button under the gap, or the bottom edge
    for (const Span& span : spans) {
        const float low = below + kClearance + band.height / 2;
        const float high = std::min(span.first, visible.height) - kClearance - band.height / 2;
        if (low <= high) {
            const float y = std::clamp(usual, low, high);
            if (bestDistance < 0 || std::fabs(y - usual) < bestDistance) {
                best = y;
                bestDistance = std::fabs(y - usual);
            }
        }
        below = std::max(below, span.second);
    }
    return best;
}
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
    band->setPosition(visible.width / 2, clearY(*scene, band->getContentSize()));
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
