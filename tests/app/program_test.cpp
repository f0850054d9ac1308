#include "tests/app/serve_process.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvant {
namespace {

test::CommandResult runTool(const QStringList& args, const QString& configHome)
{
    return test::runProgram(QStringLiteral("orvant-graphic"), args,
                            {QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                             QStringLiteral("XDG_CONFIG_HOME=") + configHome});
}

TEST(Program, OwnOptions)
{
    QTemporaryDir config;
    struct Case
    {
        QStringList args;
        int exitCode;
        const char* expectOut;
        const char* expectErr;
    };
    const Case cases[] = {
        {{QStringLiteral("--version")}, 0, "orvant-graphic 1.", ""},
        {{QStringLiteral("--help")}, 0, "--snapshot FILE", ""},
        {{QStringLiteral("--bogus")}, 2, "", "unknown option --bogus"},
        {{QStringLiteral("--after"), QStringLiteral("soon")}, 2, "", "not a valid number"},
    };
    for (const Case& c : cases) {
        const test::CommandResult r = runTool(c.args, config.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.contains(QLatin1String(c.expectOut))) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.expectErr))) << r.err.toStdString();
    }
}

TEST(Program, SnapshotRecordsAndClosesThroughNormalShutdown)
{
    QTemporaryDir dir;
    const QString server = test::uniqueServerName("SNAP");
    test::ServeProcess srv(server, QStringLiteral("PID1"),
                           {QStringLiteral("A=5"), QStringLiteral("Handshake=")});
    ASSERT_TRUE(srv.start());
    const QString png = dir.filePath(QStringLiteral("window.png"));
    const test::CommandResult r =
        runTool({QStringLiteral("--snapshot"), png, QStringLiteral("--after"), QStringLiteral("1.5"),
                 server, QStringLiteral("PID1"), QStringLiteral("A")},
                dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QImage shot(png);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 533) << "at least the minimum window width";
    EXPECT_TRUE(QTest::qWaitFor([&] { return srv.pokes().contains(QStringLiteral("Handshake\tEXIT")); }, 5000))
        << "the snapshot run closes like the user would";
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Orvant/GraphicTool.ini"))))
        << "nothing is saved at exit";
}

TEST(Program, UnwritableSnapshotFails)
{
    QTemporaryDir dir;
    const test::CommandResult r =
        runTool({QStringLiteral("--snapshot"), dir.filePath(QStringLiteral("missing/dir/x.png")),
                 QStringLiteral("--after"), QStringLiteral("0.2")},
                dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("cannot write the snapshot")));
}

} // namespace
} // namespace orvant
