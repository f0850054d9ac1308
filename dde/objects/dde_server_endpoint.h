#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace orvant::dde {

class DdeServer;

// The object exported at /org/orvant/dde; the generated adaptor calls these methods
// and they answer from the server's state, or with one of the protocol's errors.
class DdeServerEndpoint : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    explicit DdeServerEndpoint(DdeServer& server);

    QStringList Topics();
    QStringList Items(const QString& topic);
    QString Request(const QString& topic, const QString& item);
    QString Advise(const QString& topic, const QString& item);
    void Unadvise(const QString& topic, const QString& item);
    void Poke(const QString& topic, const QString& item, const QString& value);
    QVariantMap ItemInfo(const QString& topic, const QString& item);

private:
    template <typename Result> QString answer(const Result& result);

    DdeServer& m_server;
};

} // namespace orvant::dde
