#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace kelora {

// The channel the preview strip or the full-screen player shows, and the provider it belongs to.
struct PreviewChannel {
    Q_GADGET
    QML_VALUE_TYPE(previewChannel)
    Q_PROPERTY(QString playlistId MEMBER playlistId FINAL)
    Q_PROPERTY(QString id MEMBER id FINAL)
    Q_PROPERTY(QString name MEMBER name FINAL)
    Q_PROPERTY(QString streamIcon MEMBER streamIcon FINAL)
    Q_PROPERTY(QString url MEMBER url FINAL)
    Q_PROPERTY(QString number MEMBER number FINAL)
public:
    QString playlistId;
    QString id; // the channel key
    QString name;
    QString streamIcon;
    QString url;
    QString number; // the place in the provider's list, when it came from the channel history

    bool isEmpty() const { return id.isEmpty(); }
    bool operator==(const PreviewChannel&) const = default;
    // The form the channel history stores.
    QVariantMap toHistoryEntry() const {
        return {{QStringLiteral("id"), id},
                {QStringLiteral("name"), name},
                {QStringLiteral("streamIcon"), streamIcon},
                {QStringLiteral("number"), number}};
    }
};

} // namespace kelora
