#pragma once

#include <array>

namespace orvant {

// Design geometry of the main window in twips, and the resize rule that adapts the
// chart, the variable strip and the Exit panel to a client size.
struct RectTwips
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const RectTwips&, const RectTwips&) = default;
};

namespace design {
inline constexpr int kClientWidth = 9870;
inline constexpr int kClientHeight = 6825;
inline constexpr int kMinOuterWidth = 8000;
inline constexpr int kMinOuterHeight = 6100;

inline constexpr RectTwips topPanel{0, 0, 9870, 972};
inline constexpr RectTwips variableFrames{120, 120, 1455, 735};
inline constexpr RectTwips showLineBoxes{1080, 450, 255, 195};
inline constexpr RectTwips valueLabels{120, 240, 1050, 240};
inline constexpr int lineSampleY = 520;
inline constexpr int lineSampleX1 = 120;
inline constexpr int lineSampleX2 = 1335;
inline constexpr std::array<int, 6> varNameLefts{120, 1800, 3360, 4920, 6480, 8040};

inline constexpr RectTwips infoPanel{0, 860, 1335, 2175};
inline constexpr RectTwips infoMaxLabel{120, 150, 795, 195};
inline constexpr RectTwips infoBar{960, 240, 255, 1425};
inline constexpr RectTwips infoMinLabel{120, 1560, 795, 255};
inline constexpr RectTwips infoNameLabel{120, 1800, 1095, 255};
// Beside the bar, under the maximum: the difference between two cursors.
inline constexpr RectTwips infoDifferenceLabel{0, 420, 945, 1080};
inline constexpr RectTwips selectPanel{0, 2915, 1335, 615};
inline constexpr RectTwips selectPreviousButton{120, 180, 375, 375};
inline constexpr RectTwips selectNextButton{840, 180, 375, 375};
inline constexpr RectTwips optionsFrame{0, 3480, 1335, 975};
inline constexpr RectTwips bipolarBox{120, 240, 1095, 255};
inline constexpr RectTwips tiledBox{120, 600, 1095, 255};
inline constexpr RectTwips exitPanel{0, 5640, 1332, 612};
inline constexpr RectTwips exitButton{120, 180, 1095, 375};
inline constexpr RectTwips graph{1560, 990, 8175, 5160};
inline constexpr RectTwips stb{0, 6450, 9870, 375};
inline constexpr RectTwips handshakeLabel{120, 3600, 1575, 255};
} // namespace design

// What the resize rule computes for one client size. The chart's height is what the
// caller asks of it; the Exit panel follows the height the chart then reports.
struct MainLayout
{
    int chartWidth = 0;
    int chartHeight = 0;
    int stripWidth = 0;
    int frameWidth = 0;
    std::array<int, 6> frameLefts{};
    int sampleLineEnd = 0;
    int valueLabelWidth = 0;
    int checkBoxLeft = 0;
    int statusTop = 0;
    friend bool operator==(const MainLayout&, const MainLayout&) = default;
};

MainLayout ComputeMainLayout(int clientWidth, int clientHeight);

// Top of the Exit panel so that it ends at the chart's lower edge.
inline int ExitPanelTop(int reportedChartHeight)
{
    return reportedChartHeight + design::topPanel.height - design::exitPanel.height - 1;
}

} // namespace orvant
