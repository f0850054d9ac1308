/*
 * Lays out a line of simple text as a glyph run without shaping it, or returns nothing so that the
 * caller can draw it another way. setFont() has to come first: it resolves the font and empties
 * the caches when the font or the resolution changes. layOut() then takes glyphs and advances from
 * glyphOf() and asks pairIsPlain() whether Qt's own text layout would place each two neighbours
 * the same way. Both helpers cache refusals too, so a repeated character or pair costs a lookup.
 */
#include "dde/widgets/plain_glyphs.h"

#include <QPaintDevice>
#include <QTextLayout>
#include <cmath>

namespace orvant::dde {

namespace {

// Printable ASCII and Latin-1: what numbers and units are written with, and a range
// where Latin shaping only kerns and joins pairs, which each pair's check sees.
bool isPlain(char32_t c)
{
    // The soft hyphen 0xAD is left out because it normally shows only where a line breaks.
    return (c >= 0x21 && c <= 0x7E) || c == 0x20 || (c >= 0xA0 && c <= 0xFF && c != 0xAD);
}

// A server may send any characters over time; the tables stay small.
constexpr qsizetype kMostGlyphs = 512;
constexpr qsizetype kMostPairs = 4096;

} // namespace

void PlainGlyphs::setFont(const QFont& font, const QPaintDevice* device)
{
    const int dpi = device->logicalDpiY();
    if (m_measured && font == m_source && dpi == m_dpi)
        return;
    m_measured = true;
    m_source = font;
    m_dpi = dpi;
    QFont resolved(font, device);
    m_font = resolved;
    m_glyphs.clear();
    m_pairs.clear();
    // Decorations and spacing are drawn by the text layout only.
    const bool plainFont = !resolved.underline() && !resolved.overline() && !resolved.strikeOut() &&
                           resolved.letterSpacing() == 0 && resolved.wordSpacing() == 0 &&
                           resolved.capitalization() == QFont::MixedCase;
    // An invalid QRawFont makes layOut() refuse every text until another font is set.
    m_raw = plainFont ? QRawFont::fromFont(resolved) : QRawFont();
}

std::optional<PlainGlyphs::Glyph> PlainGlyphs::glyphOf(char32_t c)
{
    if (const auto known = m_glyphs.constFind(c); known != m_glyphs.cend())
        return *known;
    // Callers hold copies of a Glyph, so clearing the table between the two lookups in
    // pairIsPlain() does no harm.
    if (m_glyphs.size() >= kMostGlyphs)
        m_glyphs.clear();
    std::optional<Glyph> glyph;
    const QString text = QString::fromUcs4(&c, 1);
    const QList<quint32> indexes = m_raw.glyphIndexesForString(text);
    // Index 0 is the font's missing glyph; refusing it leaves the character to the text layout,
    // which can turn to a fallback font.
    if (indexes.size() == 1 && indexes.front() != 0) {
        const QList<QPointF> advances = m_raw.advancesForGlyphIndexes(indexes);
        glyph = Glyph{indexes.front(), advances.value(0).x()};
    }
    m_glyphs.insert(c, glyph);
    return glyph;
}

bool PlainGlyphs::pairIsPlain(char32_t first, char32_t second)
{
    // The order counts: AV and VA have separate keys, with the first character in the upper 32
    // bits.
    const quint64 key = (quint64(first) << 32) | second;
    if (const auto known = m_pairs.constFind(key); known != m_pairs.cend())
        return *known;
    if (m_pairs.size() >= kMostPairs)
        m_pairs.clear();
    const std::optional<Glyph> a = glyphOf(first);
    const std::optional<Glyph> b = glyphOf(second);
    bool plain = false;
    if (a && b) {
        const char32_t both[] = {first, second};
        QTextLayout layout(QString::fromUcs4(both, 2), m_font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.size() == 1) {
            const QList<quint32> indexes = runs.front().glyphIndexes();
            const QList<QPointF> positions = runs.front().positions();
            // A ligature gives one index instead of two. Kerning shows in the distance: a second
            // glyph at 9.5 after an advance of 10 is off by 0.5, far over the tolerance.
            plain = runs.front().rawFont() == m_raw && indexes.size() == 2 &&
                    indexes[0] == a->index && indexes[1] == b->index &&
                    std::abs(positions[1].x() - positions[0].x() - a->advance) < 1e-3 &&
                    std::abs(positions[1].y() - positions[0].y()) < 1e-3;
        }
    }
    m_pairs.insert(key, plain);
    return plain;
}

std::optional<PlainGlyphs::Line> PlainGlyphs::layOut(const QString& text)
{
    // front() and back() need a character to read, so the test for an empty text stands before
    // them.
    if (!m_raw.isValid() || text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    const QList<uint> characters = text.toUcs4();
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(characters.size());
    positions.reserve(characters.size());
    qreal x = 0;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t c = characters[i];
        if (!isPlain(c))
            return std::nullopt;
        const std::optional<Glyph> glyph = glyphOf(c);
        if (!glyph || (i > 0 && !pairIsPlain(characters[i - 1], c)))
            return std::nullopt;
        indexes.append(glyph->index);
        positions.append(QPointF(x, 0));
        // Advances of 6, 5 and 6 put the glyphs at 0, 6 and 11 and leave x at 17, the width of the
        // line.
        x += glyph->advance;
    }
    Line line;
    line.glyphs.setRawFont(m_raw);
    line.glyphs.setGlyphIndexes(indexes);
    line.glyphs.setPositions(positions);
    line.width = x;
    return line;
}

} // namespace orvant::dde
