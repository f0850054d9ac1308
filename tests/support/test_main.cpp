#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

// One main for every test binary: a real QApplication on the offscreen platform
// (unless the caller chose another, e.g. xcb under xvfb-run) at a fixed 96 dpi,
// so twip-to-pixel figures are the same on every machine, and with ORVANT_BIN_DIR
// naming the build's programs for tests that start servers.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (qEnvironmentVariableIsEmpty("ORVANT_BIN_DIR"))
        qputenv("ORVANT_BIN_DIR", ORVANT_TEST_BIN_DIR);
    if (qEnvironmentVariableIsEmpty("ORVANT_SOURCE_DIR"))
        qputenv("ORVANT_SOURCE_DIR", ORVANT_TEST_SOURCE_DIR);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
