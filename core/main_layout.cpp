/*
 * Derives the window's horizontal and vertical measures from the client size, in twips.
 */
#include "core/main_layout.h"

namespace orvant {

MainLayout ComputeMainLayout(int clientWidth, int clientHeight)
{
    MainLayout l;
    l.chartWidth = clientWidth - design::infoPanel.width - 300;
    l.chartHeight = clientHeight - design::topPanel.height - design::stb.height - 100;
    l.stripWidth = clientWidth;
    // 840 is seven gaps of 120 around six frames: a width of 9870 gives frames of 1505, starting
    // at 120, 1745, 3370 and so on.
    l.frameWidth = (l.stripWidth - 840) / 6;
    l.frameLefts[0] = design::variableFrames.left;
    for (std::size_t i = 1; i < l.frameLefts.size(); ++i)
        l.frameLefts.at(i) = l.frameLefts.at(i - 1) + l.frameWidth + 120;
    l.sampleLineEnd = l.frameWidth - 240;
    l.valueLabelWidth = l.frameWidth - 240;
    l.checkBoxLeft = l.frameWidth - 375;
    l.statusTop = clientHeight - design::stb.height;
    return l;
}

} // namespace orvant
