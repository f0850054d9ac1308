// What a linked label costs to show a new value, painted into a real backing store:
//   build/bin/bench_label
// A value of digits and a unit is laid out from the label's glyph table; a text of the same
// length with a character outside Latin-1 goes through the style, which shapes it. The
// second figure is what every value cost before the table.
#include "dde/objects/link_hub.h"
#include "dde/widgets/linked_label.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

using orvant::dde::LinkedLabel;
using orvant::dde::LinkHub;

void showValues(benchmark::State& state, const QString& prefix)
{
    LinkHub hub;
    LinkedLabel label(hub);
    label.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label.setUnit(QStringLiteral("\u00B0C"));
    label.resize(97, 27);
    label.show();
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        label.setText(prefix + QString::number(20.0 + (i++ % 997) * 0.013, 'f', 2));
        label.repaint();
    }
}

void BM_LabelValueFromGlyphs(benchmark::State& state)
{
    showValues(state, QStringLiteral("-"));
}

void BM_LabelValueShaped(benchmark::State& state)
{
    showValues(state, QStringLiteral("\u2212")); // a minus sign outside Latin-1
}

BENCHMARK(BM_LabelValueFromGlyphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LabelValueShaped)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
