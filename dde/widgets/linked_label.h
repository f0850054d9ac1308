#pragma once

#include "dde/objects/dde_error.h"
#include "dde/objects/dde_link.h"

#include <QLabel>

namespace orvant::dde {

class LinkHub;

// A label whose text can follow an item of a link server. changed() fires whenever
// the text changes, through the link or by setText().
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
    [[nodiscard]] DdeError linkPoke() { return m_link->poke(text()); }

    // Hides QLabel::setText so that program changes are reported like link changes.
    void setText(const QString& text);

    DdeLink& link() { return *m_link; }

signals:
    void changed();
    void linkError(int number);

private:
    DdeLink* m_link;
};

} // namespace orvant::dde
