#pragma once

#include "search_results.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <vector>

namespace kelora::search {

// The results panel as one flat list: per section either a "{label}: no results" box or a header
// that opens to one header per provider group, which opens to the group's items. Sections and
// groups start closed. Items are read from their source only for the rows a view asks for.
class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by SearchModel")
    Q_PROPERTY(bool hasItems READ hasItems NOTIFY resultsChanged FINAL)
public:
    enum class Kind { Empty, Section, Group, Item };
    Q_ENUM(Kind)
    enum Roles {
        KindRole = Qt::UserRole + 1,
        SectionRole, // "channels", "programs", "movies" or "series"
        TextRole,    // the box's text, section label, provider name or item title
        MetaRole,    // an item's second line, empty when it has none
        IconRole,
        CountRole, // a group's number of items
        ExpandedRole,
        ItemIdRole,
        AccessibleNameRole,
        PictureRole, // an item's logo or poster address, or empty
    };

    explicit SearchResultsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces everything; all sections and groups closed.
    void setResults(SearchResults results);
    const SearchResults& results() const { return m_results; }
    bool hasItems() const;

    // Opens or closes a section or group row; false for other rows.
    Q_INVOKABLE bool toggle(int row);
    // The item row's request for MainShell::openItem; empty for other rows.
    QVariantMap openRequest(int row) const;
    // Posters found after the results, by result item id.
    void addPictures(const QHash<QString, QString>& byItemId);

signals:
    void resultsChanged();

private:
    struct Place {
        Kind kind = Kind::Empty;
        int section = 0;
        int group = -1;
        qint64 item = -1;
    };
    Place locate(int row) const;
    // Rows below a section's or group's own row while it is open.
    qint64 groupSpan(int section, int group) const;
    qint64 sectionSpan(int section) const;

    SearchResults m_results;
    QHash<QString, QString> m_pictures;
    std::array<bool, sectionCount> m_sectionOpen{};
    std::array<std::vector<bool>, sectionCount> m_groupOpen;
    int m_rows = 0;
};

} // namespace kelora::search
