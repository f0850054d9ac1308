#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <optional>

class QPaintDevice;

namespace orvant::dde {

// Lays out one line of plain Latin text (a value: digits, signs, a unit) glyph by glyph
// from a table, without shaping it. A label shows a new value every tick, and shaping the
// text is most of what painting it costs. A text is taken only when shaping could not place
// it otherwise: every character in the font itself, no pair of neighbours that kerns or
// joins (each pair is shaped once to see), no spaces at either end.
class PlainGlyphs
{
public:
    // The font as painted on `device`; forgets what the last font measured.
    void setFont(const QFont& font, const QPaintDevice* device);

    struct Line
    {
        QGlyphRun glyphs; // positions from the baseline's left end
        qreal width = 0;
    };
    std::optional<Line> layOut(const QString& text);

private:
    struct Glyph
    {
        quint32 index = 0;
        qreal advance = 0;
    };
    std::optional<Glyph> glyphOf(char32_t c);
    bool pairIsPlain(char32_t first, char32_t second);

    QFont m_source; // as given
    int m_dpi = 0;
    bool m_measured = false;
    QFont m_font; // as painted
    QRawFont m_raw;
    QHash<char32_t, std::optional<Glyph>> m_glyphs;
    QHash<quint64, bool> m_pairs;
};

} // namespace orvant::dde
