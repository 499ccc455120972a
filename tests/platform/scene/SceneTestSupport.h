#pragma once
// A fresh headless Director per test with a running screen, and a small recorder of hook calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene/Director.h"
#include "platform/scene/Scene.h"

namespace platform::testing {

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director::resetInstance();
        director = Director::getInstance();
        scene = Scene::create();
        director->runWithScene(scene);
        director->advanceFrames(1);  // the screen enters at the start of the first frame
    }
    void TearDown() override {
        scene = nullptr;
        Director::resetInstance();
    }
    void frames(int n) { director->advanceFrames(n); }

    Director* director = nullptr;
    Ref<Scene> scene;
};

// Records "name.hook" strings in call order.
using Recorder = std::vector<std::string>;

template <class Base>
class Recording : public Base {
public:
    static Ref<Recording> create(const std::string& name, Recorder* log) {
        Ref<Recording> r(new Recording());
        r->init();
        r->setName(name);
        r->log = log;
        return r;
    }
    void onEnter() override {
        Base::onEnter();
        log->push_back(this->getName() + ".enter");
    }
    void onEnterTransitionDidFinish() override {
        Base::onEnterTransitionDidFinish();
        log->push_back(this->getName() + ".finish");
    }
    void onExit() override {
        log->push_back(this->getName() + ".exit");
        Base::onExit();
    }
    ~Recording() override {
        if (log) log->push_back(this->getName() + ".destroyed");
    }
    Recorder* log = nullptr;
};

} // namespace platform::testing
