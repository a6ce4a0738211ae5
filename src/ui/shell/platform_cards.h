#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kelora {

// The landing page's "Supported platforms" cards: this program's own desktop builds and the
// platforms still to come. The card of the platform the program runs on reads "Installed"; the
// others have no download address yet and read "Coming soon".
class PlatformCards : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
public:
    enum Roles { NameRole = Qt::UserRole + 1, NoteRole, StatusRole, CurrentRole };

    struct Card {
        QString name;
        QString note;
        QString status;
        bool current = false;
    };

    explicit PlatformCards(QObject* parent = nullptr);
    // The cards as seen from `runningOn` (a platform name such as "Linux").
    static QList<Card> cardsFor(const QString& runningOn);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Card> m_cards;
};

} // namespace kelora
