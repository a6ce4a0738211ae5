/*
 * Builds a fixed list of four cards once, in the constructor, and serves it to QML by role name.
 * The platform name from AboutViewModel picks the card marked as current. The list never changes
 * after that, so no change signals are needed.
 */
#include "platform_cards.h"

#include "about_view_model.h"

using namespace Qt::StringLiterals;

namespace kelora {

PlatformCards::PlatformCards(QObject* parent)
    : QAbstractListModel(parent), m_cards(cardsFor(AboutViewModel::platformName())) {}

QList<PlatformCards::Card> PlatformCards::cardsFor(const QString& runningOn) {
    QList<Card> cards = {
        {u"Linux"_s, u"Desktop app with built-in playback and full keyboard control."_s, {}},
        {u"Windows"_s, u"Desktop app for Windows 10 and 11."_s, {}},
        {u"macOS"_s, u"Desktop app for Apple computers."_s, {}},
        {u"Android TV"_s, u"Remote-friendly app for the living room."_s, {}},
    };
    for (Card& card : cards) {
        // The match is exact and case-sensitive: "Linux" marks the first card, while "linux" or an
        // unknown name leaves all four on "Coming soon".
        card.current = card.name == runningOn;
        card.status = card.current ? u"Installed"_s : u"Coming soon"_s;
    }
    return cards;
}

int PlatformCards::rowCount(const QModelIndex& parent) const {
    // A valid parent is a card, and cards have no children in a flat list.
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant PlatformCards::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_cards.size())
        return {};
    const Card& card = m_cards.at(index.row());
    switch (role) {
    case NameRole:
        return card.name;
    case NoteRole:
        return card.note;
    case StatusRole:
        return card.status;
    case CurrentRole:
        return card.current;
    default:
        return {};
    }
}

QHash<int, QByteArray> PlatformCards::roleNames() const {
    return {{NameRole, "name"}, {NoteRole, "note"}, {StatusRole, "status"}, {CurrentRole, "current"}};
}

} // namespace kelora
