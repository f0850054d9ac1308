#pragma once

#include "core/item_info.h"
#include "dde/objects/advise_table.h"
#include "dde/objects/dde_error.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace orvant::dde {

class LinkHub;

enum LinkMode
{
    LinkNone = 0,
    LinkAutomatic = 1,
    LinkManual = 2
};

// The link state of one control: topic "server|topic", item and mode. Mode automatic
// holds a hot link through the hub; the current value arrives as valueArrived() before
// setLinkMode() returns, later values between other handlers of the event loop.
class DdeLink : public QObject
{
    Q_OBJECT
public:
    // `owner` is the window told when the server goes away; it also becomes the parent.
    explicit DdeLink(LinkHub& hub, QObject* owner = nullptr);
    ~DdeLink() override;

    // For controls whose window is known only later (QWidget::window()).
    void setOwnerResolver(std::function<QObject*()> resolver);
    QObject* owner() const;

    QString linkTopic() const { return m_topic; }
    // A different topic or item ends an open link first (mode none, value kept).
    void setLinkTopic(const QString& topic);
    QString linkItem() const { return m_item; }
    void setLinkItem(const QString& item);

    int linkMode() const { return m_mode; }
    [[nodiscard]] DdeError setLinkMode(int mode);
    // The server's leaving closed the link (not the program); until the mode is set again.
    bool closedByServer() const { return m_closedByServer; }
    [[nodiscard]] DdeError poke(const QString& value);

    // Each hot link this link opens then asks its server once, in the background, what it
    // knows about the item; a server without the call, or one that does not answer in
    // time, says nothing and is not held against it.
    void setAsksItemInfo(bool asks) { m_asksItemInfo = asks; }

signals:
    void valueArrived(const QString& value);
    // What the server said about the item of the hot link that is still open.
    void itemInfoArrived(const orvant::ItemInfo& info);
    void linkError(int number);

private:
    friend class LinkHub;
    DdeError openHotLink();
    DdeError openManual();
    void closeOpenLink();
    void dropByServer()
    {
        m_mode = LinkNone;
        m_closedByServer = true;
    }

    QPointer<LinkHub> m_hub;
    QObject* m_owner = nullptr;
    std::function<QObject*()> m_ownerResolver;
    QString m_topic;
    QString m_item;
    int m_mode = LinkNone;
    bool m_closedByServer = false;
    bool m_asksItemInfo = false;
    quint64 m_openings = 0; // so that an answer for an earlier hot link is dropped
    AdviseKey m_key;   // the item as advised, valid while automatic
    QString m_busName; // the server of the open link, automatic or manual
};

} // namespace orvant::dde
