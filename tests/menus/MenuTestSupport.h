#pragma once
// Menu screens and popups on the virtual clock: the real screens with the game's sheet, a fixed
// seed, a recording audio player and a recording host, so a test sees which sounds played and
// which analytics events and host calls were made.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ServicesTestSupport.h"
#include "app/services/SoundManager.h"
#include "board/MatchTestSupport.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/host/HostBridge.h"
#include "platform/scene/Director.h"
#include "platform/scene/RenderQueue.h"
#include "platform/scene/Scene.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Widget.h"

namespace testing_support {

class MenuTest : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        auto host = std::make_unique<RecordingHost>();
        host->calls = &calls;
        platform::HostBridge::setInstance(std::move(host));
        SoundManager::getInstance()->setAudioPlayer(audio);
        SoundManager::getInstance()->setSoundEnabled(true);
        SoundManager::getInstance()->setMusicEnabled(true);
        GameManager* manager = GameManager::getInstance();
        manager->setHomeScreenEnterCount(5);  // not the first home screen of the run
        manager->setColorTheme(ColorTheme::Light);
        manager->setRateAppBtnClicked(false);
        platform::KeyValueStore::getInstance().deleteValueForKey("bot_puzzle_complete_count");
        platform::KeyValueStore::getInstance().deleteValueForKey("last_selected_difficulty");
        platform::KeyValueStore::getInstance().deleteValueForKey("last_challenge_unlocked_idx");
    }
    void TearDown() override {
        SoundManager::getInstance()->setAudioPlayer(platform::AudioPlayer::getInstance());
        platform::HostBridge::setInstance(nullptr);
        MatchTest::TearDown();
    }

    platform::Scene* running() const { return director->getRunningScene(); }
    int runningTag() const { return running() ? running()->getTag() : -1; }

    // The topmost visible, touch-enabled widget of that name in the running scene, or null.
    platform::Widget* widget(const std::string& name) const {
        platform::RenderQueue queue;
        director->buildRenderQueue(queue);
        platform::Widget* found = nullptr;
        for (const platform::DrawCommand& cmd : queue.commands()) {
            if (cmd.kind != platform::DrawCommand::Kind::Draw) continue;
            auto* w = dynamic_cast<platform::Widget*>(cmd.node);
            if (w && w->getName() == name && w->isTouchEnabled() && w->isRunning()) found = w;
        }
        return found;
    }
    platform::Vec2 centreOf(const platform::Node* node) const {
        const platform::Size s = node->getContentSize();
        return node->convertToWorldSpace(platform::Vec2(s.width / 2, s.height / 2));
    }
    // Taps the widget by name like a player; false when there is none to tap.
    bool tapName(const std::string& name) {
        platform::Widget* w = widget(name);
        if (!w) return false;
        tap(centreOf(w));
        return true;
    }
    // The popup on the running screen's overlay, if it is of that kind.
    template <class P>
    P* popupOnScreen() const {
        auto* screen = dynamic_cast<BaseScene*>(running());
        platform::ImageView* overlay = screen ? screen->findOverlayLayer() : nullptr;
        if (!overlay || overlay->getChildrenCount() == 0) return nullptr;
        return dynamic_cast<P*>(overlay->getChildren().back().get());
    }
    // Sounds played since the last call, by file name.
    std::vector<std::string> takeSounds() {
        std::vector<std::string> played;
        for (const auto& c : audio.calls)
            if (c.what == "play") played.push_back(c.file);
        audio.calls.clear();
        return played;
    }

    RecordingAudioPlayer audio;
    std::vector<std::string> calls;
};

}  // namespace testing_support
