// The challenge series the game ships: loads cleanly, is long enough, every board is playable and
// legible on the shortest screens, and the series gets harder as it goes.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "app/screen/BaseScene.h"
#include "app/ServicesTestSupport.h"
#include "board/core/BoardGeometry.h"
#include "board/core/Simulation.h"
#include "challenges/ChallengeManager.h"
#include "menus/QuickPlayPopup.h"
#include "platform/host/Device.h"

namespace {

class ShippedCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Device::clearRecords();
        manager = std::make_unique<ChallengeManager>(*files.store,
                                                     std::string(TESSALY_ASSETS_DIR) + "/" + ChallengeManager::kCatalogueAsset);
    }
    testing_support::StoreFile files;
    std::unique_ptr<ChallengeManager> manager;
};

TEST_F(ShippedCatalogueTest, LoadsWithoutComplaintAndHoldsAtLeastThirtyChallenges) {
    EXPECT_TRUE(platform::Device::getShownMessageBoxes().empty());
    EXPECT_GE(manager->getTotalChallenges(), 30);
}

TEST_F(ShippedCatalogueTest, EveryBoardIsAtLeastAsLegibleOnA4By3ScreenAsTheLargestQuickPlayBoard) {
    // The shortest screens (height class 1): the match screen's fit for the biggest board quick
    // play offers there is the smallest scale players are shown.
    constexpr int kClass = 1;
    constexpr float kWidth = 800, kHeight = 1000;
    const BaseScene::TopBarMetrics bar = BaseScene::topBarMetricsFor(kClass, kHeight);
    const auto scaleOf = [&](GridSize size) {
        return BoardGeometry::fitBoard(size, kWidth, kHeight, bar.topBarHeight, bar.bottomMargin, kClass, kHeight).scale;
    };
    const float smallest = scaleOf(QuickPlayPopup::gridSizeOptions(kClass).back());
    for (int i = 0; i < manager->getTotalChallenges(); ++i) {
        const GridSize size = manager->getGridSize(i);
        EXPECT_GE(size.cols, 3) << "challenge " << i + 1;
        EXPECT_GE(scaleOf(size), smallest) << "challenge " << i + 1 << ": " << size.rows << " x " << size.cols;
    }
}

TEST_F(ShippedCatalogueTest, StartsSmallAgainstOneEasyBotAndGetsHarderForAMediumPlayer) {
    EXPECT_EQ(manager->getBotsCount(0), 1);
    EXPECT_EQ(manager->getDifficulty(0, 0), 0);

    // The medium bot stands in for the player; its share of outright wins, averaged over each
    // third of the series, falls from third to third.
    std::mt19937 gen(5);
    const int n = manager->getTotalChallenges();
    std::vector<double> rate;
    for (int i = 0; i < n; ++i) {
        std::vector<SeatKind> seats{SeatKind::Medium};
        for (int b = 0; b < manager->getBotsCount(i); ++b) {
            const std::optional<SeatKind> bot = Simulation::botSeat(manager->getDifficulty(i, b));
            ASSERT_TRUE(bot) << "challenge " << i + 1;
            seats.push_back(*bot);
        }
        const SimulationResult r = Simulation::runSimulation(300, manager->getGridSize(i), seats, gen);
        rate.push_back(double(r.wins[0]) / r.matches);
    }
    const auto mean = [&](int from, int to) {
        return std::accumulate(rate.begin() + from, rate.begin() + to, 0.0) / (to - from);
    };
    const double first = mean(0, n / 3), middle = mean(n / 3, 2 * n / 3), last = mean(2 * n / 3, n);
    EXPECT_GT(first, middle);
    EXPECT_GT(middle, last);
    EXPECT_GT(rate.front(), 0.6) << "the first challenge is an easy win";
    EXPECT_LT(rate.back(), 0.1) << "the last one is a real test";
}

}  // namespace
