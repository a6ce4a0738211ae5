#include "search_model.h"

#include "catalog/search_names.h"

using namespace Qt::StringLiterals;

namespace kelora::search {

// One search in flight: the groups of the providers that have finished, in provider order.
struct SearchModel::Pending {
    int request = 0;
    int remaining = 0;
    bool failed = false;
    std::vector<ProviderOutcome> outcomes;
};

SearchModel::SearchModel(QObject* parent) : QObject(parent) {
    m_typing.setSingleShot(true);
    m_typing.setInterval(typingPauseMs);
    connect(&m_typing, &QTimer::timeout, this, &SearchModel::submit);
}

SearchModel::~SearchModel() = default;

void SearchModel::setDataModel(MainDataModel* data) {
    if (data == m_data)
        return;
    if (m_data)
        disconnect(&m_data->providerData(), nullptr, this, nullptr);
    m_data = data;
    if (m_data) {
        connect(&m_data->providerData(), &ProviderDataModel::liveDataChanged, this, &SearchModel::prepare);
        connect(&m_data->providerData(), &ProviderDataModel::epgChanged, this, &SearchModel::prepare);
        prepare();
        // Movie and series names come into memory ahead of the first search.
        for (const ProviderInput& input : inputs())
            for (ContentType type : {ContentType::Vod, ContentType::Series})
                QCoro::connect(catalog::searchNames(input.playlistId, type, {}), this, [](auto&&) {});
    }
    emit dataModelChanged();
}

QList<ProviderInput> SearchModel::inputs() const {
    QList<ProviderInput> out;
    if (!m_data)
        return out;
    const ProviderDataModel& data = m_data->providerData();
    for (const ProviderMeta& p : m_data->playlists())
        out.append(
            {p.id, p.name, data.dataByPlaylist().value(p.id).streams, data.epgByPlaylist().value(p.id)});
    return out;
}

void SearchModel::prepare() {
    for (const ProviderInput& input : inputs())
        prepareProvider(input);
}

void SearchModel::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    m_typing.start();
}

QVariantList SearchModel::filters() const {
    QVariantList out;
    for (int s = 0; s < sectionCount; ++s)
        out.append(QVariantMap{{u"type"_s, sectionType(Section(s))},
                               {u"label"_s, sectionLabel(Section(s))},
                               {u"enabled"_s, m_filters[size_t(s)]}});
    return out;
}

void SearchModel::setFilter(int section, bool enabled) {
    if (section < 0 || section >= sectionCount || m_filters[size_t(section)] == enabled)
        return;
    m_filters[size_t(section)] = enabled;
    emit filtersChanged();
}

QString SearchModel::message() const {
    if (!m_searched)
        return u"Search to see TV channels, programs, movies, and series."_s;
    if (m_searching)
        return u"Searching..."_s;
    return m_blank || m_results.hasItems() ? QString() : u"No results found."_s;
}

// Also after results alone changed: the message follows them.
void SearchModel::setState(bool searched, bool searching) {
    m_searched = searched;
    m_searching = searching;
    emit stateChanged();
}

void SearchModel::submit() {
    m_typing.stop();
    const QString query = m_query.trimmed();
    const bool anySection = std::find(m_filters.begin(), m_filters.end(), true) != m_filters.end();
    // Even a search that finds nothing to do is the latest one: an older one still running must
    // not bring back results for a query that is gone.
    const int request = ++m_request;
    if (query.isEmpty() || !anySection) {
        m_blank = true;
        m_results.setResults({});
        setState(true, false);
        return;
    }
    setState(true, true);
    const QByteArray needle = catalog::searchNeedle(query);
    const QList<ProviderInput> providers = inputs();
    auto pending = std::make_shared<Pending>();
    pending->request = request;
    pending->remaining = int(providers.size());
    pending->outcomes.resize(size_t(providers.size()));
    if (providers.isEmpty()) {
        finish(pending);
        return;
    }
    for (qsizetype i = 0; i < providers.size(); ++i)
        QCoro::connect(searchProvider(providers.at(i), needle, m_filters), this,
                       [this, pending, i](ProviderOutcome outcome) {
                           pending->failed = pending->failed || !outcome.ok;
                           pending->outcomes[size_t(i)] = std::move(outcome);
                           if (--pending->remaining == 0)
                               finish(pending);
                       });
}

void SearchModel::finish(const std::shared_ptr<Pending>& pending) {
    if (pending->request != m_request)
        return; // a newer search owns the panel
    if (!pending->failed) {
        SearchResults results;
        for (ProviderOutcome& outcome : pending->outcomes)
            for (int s = 0; s < sectionCount; ++s)
                if (outcome.groups[size_t(s)])
                    results[size_t(s)].push_back(std::move(*outcome.groups[size_t(s)]));
        m_blank = false;
        m_results.setResults(std::move(results));
    }
    setState(true, false);
}

void SearchModel::activate(int row) {
    if (m_results.toggle(row))
        return;
    const QVariantMap request = m_results.openRequest(row);
    if (!request.isEmpty())
        emit openRequested(request);
}

} // namespace kelora::search
