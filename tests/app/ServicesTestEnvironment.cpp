// The game's tests never touch the player's real data folder: before any test runs, the shared
// store, logs and files go to a temporary folder of this test run.
#include "platform/host/Device.h"
#include "platform/storage/FileSystem.h"
#include "platform/storage/TempDir.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class TemporaryDataFolder : public ::testing::Environment {
public:
    void SetUp() override {
        dir = std::make_unique<testing_support::TempDir>();
        platform::FileSystem::setWritablePath(dir->path());
        platform::Device::setHeadless(true);
    }
    void TearDown() override { dir.reset(); }

private:
    std::unique_ptr<testing_support::TempDir> dir;
};

const auto* registered = ::testing::AddGlobalTestEnvironment(new TemporaryDataFolder);

} // namespace
