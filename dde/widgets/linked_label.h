#pragma once

#include "dde/objects/dde_error.h"
#include "dde/objects/dde_link.h"
#include "dde/widgets/plain_glyphs.h"

#include <QHash>
#include <QLabel>
#include <optional>

namespace orvant::dde {

class LinkHub;

// A label whose text can follow an item of a link server. changed() fires whenever
// the text changes, through the link or by setText(), once for every value.
//
// text() is the text as received, for reading values from; the label shows it as plain
// text with control and direction characters made visible (shownText()), so a server can
// neither reorder nor hide what is shown, nor have it read as markup. A flood of values
// costs one repaint per pass of the event loop: the label shows the newest text once the
// values queued before it are handled, and repaints only where the text was or is.
class LinkedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LinkedLabel(LinkHub& hub, QWidget* parent = nullptr);

    QString linkTopic() const { return m_link->linkTopic(); }
    void setLinkTopic(const QString& topic) { m_link->setLinkTopic(topic); }
    QString linkItem() const { return m_link->linkItem(); }
    void setLinkItem(const QString& item) { m_link->setLinkItem(item); }
    int linkMode() const { return m_link->linkMode(); }
    [[nodiscard]] DdeError setLinkMode(int mode) { return m_link->setLinkMode(mode); }
    [[nodiscard]] DdeError linkPoke() { return m_link->poke(m_text); }

    // Hide QLabel's: the text as set or received, not as shown.
    QString text() const { return m_text; }
    QString shownText() const { return m_shown; }
    // Program changes are reported like link changes and shown at once.
    void setText(const QString& text);
    // Shows `text` in place of the link's text (a value read elsewhere) until
    // showLinkText(); the link goes on delivering and text() stays its value.
    void showInstead(const QString& text);
    void showLinkText();

    // A unit shown after the text, which stays as received; only beside a text with a
    // digit in it, so that an error or "no value" stands alone.
    void setUnit(const QString& unit);
    QString unit() const { return m_unit; }
    // What the label paints: the shown text and, beside a number, the unit.
    QString paintedText() const { return painted(m_shown); }

    DdeLink& link() { return *m_link; }

signals:
    void changed();
    void linkError(int number);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onValueArrived(const QString& value);
    void showText();
    QRect textRect(const QString& shown) const;
    QString painted(const QString& shown) const;
    bool drawPlainLine(QPainter& painter, const QString& text);

    DdeLink* m_link;
    QString m_text;
    QString m_shown;
    mutable QHash<char32_t, int> m_advances; // per character of the present font
    std::optional<QString> m_instead;
    QString m_unit; // as shown
    bool m_showPending = false;
    PlainGlyphs m_plainGlyphs;
};

} // namespace orvant::dde
