#pragma once

#include "loader/main_data_model.h"
#include "search_engine.h"
#include "search_results_model.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqml.h>
#include <memory>

namespace kelora::search {

// The Search screen: a query and four section filters; a search runs over every provider at once
// and fills the results panel. Only the latest search may set results or end the searching mark.
// Besides Enter and the button, typing searches after a short pause.
class SearchModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        kelora::MainDataModel* dataModel READ dataModel WRITE setDataModel NOTIFY dataModelChanged FINAL)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged FINAL)
    // Per section in display order: {type, label, enabled}.
    Q_PROPERTY(QVariantList filters READ filters NOTIFY filtersChanged FINAL)
    Q_PROPERTY(bool searched READ searched NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool searching READ searching NOTIFY stateChanged FINAL)
    // The panel's line above the sections, or "" when there is none.
    Q_PROPERTY(QString message READ message NOTIFY stateChanged FINAL)
    // Whether the four sections show (after a search, not while one runs).
    Q_PROPERTY(bool showSections READ showSections NOTIFY stateChanged FINAL)
    Q_PROPERTY(kelora::search::SearchResultsModel* results READ results CONSTANT FINAL)
public:
    static constexpr int typingPauseMs = 250;

    explicit SearchModel(QObject* parent = nullptr);
    ~SearchModel() override;

    MainDataModel* dataModel() const { return m_data; }
    void setDataModel(MainDataModel* data);
    QString query() const { return m_query; }
    // Typing: searches once the text has rested for typingPauseMs.
    void setQuery(const QString& query);
    QVariantList filters() const;
    bool searched() const { return m_searched; }
    bool searching() const { return m_searching; }
    QString message() const;
    bool showSections() const { return m_searched && !m_searching; }
    SearchResultsModel* results() { return &m_results; }
    // The number of the latest request.
    int request() const { return m_request; }

    // Enter in the field or the "Search" button.
    Q_INVOKABLE void submit();
    // Takes effect at the next search.
    Q_INVOKABLE void setFilter(int section, bool enabled);
    // A results row chosen: sections and groups open or close, items ask to be opened.
    Q_INVOKABLE void activate(int row);
    // What opening a row would ask for (see SearchResultsModel::openRequest); a programme's
    // carries what a reminder needs.
    Q_INVOKABLE QVariantMap requestAt(int row) const { return m_results.openRequest(row); }

signals:
    void dataModelChanged();
    void queryChanged();
    void filtersChanged();
    void stateChanged();
    // For MainShell::openItem.
    void openRequested(const QVariantMap& request);

private:
    struct Pending;
    QList<ProviderInput> inputs() const;
    void prepare();
    void finish(const std::shared_ptr<Pending>& pending);
    void findPosters();
    void setState(bool searched, bool searching);

    QPointer<MainDataModel> m_data;
    QString m_query;
    SectionFilters m_filters{true, true, true, true};
    bool m_searched = false;
    bool m_searching = false;
    bool m_blank = false; // the results shown come from a search without query or sections
    int m_request = 0;
    QTimer m_typing;
    SearchResultsModel m_results;
};

} // namespace kelora::search
