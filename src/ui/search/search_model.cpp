/*
 * Turns the typed query into grouped results across the providers. setQuery() restarts a typing
 * timer whose timeout calls submit(), which starts a search per provider; the last one to answer
 * triggers finish(), which publishes the groups and has findPosters() add pictures later. Each
 * submit() raises m_request, and late answers are compared with it, so only the latest search may
 * change the results. The state is announced after the results are set, since message() reads
 * both.
 */
#include "search_model.h"

#include "catalog/provider_data.h"
#include "catalog/records.h"
#include "catalog/search_names.h"
#include "platform/async.h"
#include "platform/provider_text.h"

using namespace Qt::StringLiterals;

namespace kelora::search {

namespace {
// The key a movie or series result carries: the text of `stream_id`, else `series_id`, else `name`.
QString resultKey(const QJsonObject& stream) {
    // The first field that is present and not null decides: with a null `stream_id` and a
    // `series_id` of 7, the series id is used. The text must equal what the result source gives as
    // key(), or findPosters() cannot match the record to its row.
    for (const char* field : {"stream_id", "series_id", "name"}) {
        const QJsonValue v = stream.value(QLatin1String(field));
        if (!v.isUndefined() && !v.isNull())
            return catalog::textOf(v);
    }
    return {};
}
} // namespace

// One search in flight: the groups of the providers that have finished, in provider order.
struct SearchModel::Pending {
    // The value of m_request when this search began.
    int request = 0;
    int remaining = 0;
    // One failed provider is enough to set this, and finish() then publishes nothing.
    bool failed = false;
    // One slot per provider, sized before the searches start, so answers may arrive in any order.
    std::vector<ProviderOutcome> outcomes;
};

SearchModel::SearchModel(QObject* parent) : QObject(parent) {
    // Each edit restarts the timer, so a burst of typing leads to one search after the pause.
    m_typing.setSingleShot(true);
    m_typing.setInterval(typingPauseMs);
    connect(&m_typing, &QTimer::timeout, this, &SearchModel::submit);
}

SearchModel::~SearchModel() = default;

void SearchModel::setDataModel(MainDataModel* data) {
    if (data == m_data)
        return;
    // The old model may live on, and its changes must no longer trigger prepare() here.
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
    // A provider whose live data or guide is not loaded yet still gets an entry, with empty lists,
    // so its movies and series can be searched.
    for (const ProviderMeta& p : m_data->playlists())
        out.append(
            {p.id, p.name, data.dataByPlaylist().value(p.id).streams, data.epgByPlaylist().value(p.id)});
    return out;
}

void SearchModel::prepare() {
    // Goes through every provider even if one changed; the unchanged ones are found in the cache.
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
    // An index outside the sections is ignored. A valid change only sets the flag: the results
    // shown stay until submit() runs again.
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
    // A blank search, with no query or no section enabled, shows no text instead of claiming that
    // nothing was found.
    return m_blank || m_results.hasItems() ? QString() : u"No results found."_s;
}

// Also after results alone changed: the message follows them.
void SearchModel::setState(bool searched, bool searching) {
    m_searched = searched;
    m_searching = searching;
    emit stateChanged();
}

void SearchModel::submit() {
    // A direct call may come while the timer still runs, which would otherwise repeat the same
    // search.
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
    // Set in full before the first search starts, so an answer that comes at once cannot finish
    // the search early: with 3 providers, only the third answer brings it to 0.
    pending->remaining = int(providers.size());
    pending->outcomes.resize(size_t(providers.size()));
    // Without providers no answer would ever arrive to end the searching state, so the search
    // finishes here with empty results.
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
    // After a failure the previous results stay in place, and only the searching state ends.
    if (!pending->failed) {
        SearchResults results;
        // Walks the slots in provider order, so the groups of a section keep that order whichever
        // provider answered first.
        for (ProviderOutcome& outcome : pending->outcomes)
            for (int s = 0; s < sectionCount; ++s)
                if (outcome.groups[size_t(s)])
                    results[size_t(s)].push_back(std::move(*outcome.groups[size_t(s)]));
        m_blank = false;
        m_results.setResults(std::move(results));
        findPosters();
    }
    setState(true, false);
}

// Movie and series names are searched without their records; the posters of what was found come
// from the catalogue afterwards, one read per provider and type.
void SearchModel::findPosters() {
    // Remembered so that posters arriving after a newer submit() are dropped.
    const int request = m_request;
    for (Section section : {Section::Movies, Section::Series}) {
        const ContentType type = section == Section::Movies ? ContentType::Vod : ContentType::Series;
        for (const ResultGroup& group : m_results.results()[size_t(section)]) {
            auto wanted = std::make_shared<QHash<QString, QString>>(); // key → result item id
            for (quint32 item : group.items)
                wanted->insert(group.source->key(item), group.source->itemId(group.playlistId, item));
            // The coroutine takes its data as parameters, which are copied into its frame.
            // Captures would live in the temporary lambda, which is gone before the coroutine
            // resumes.
            QCoro::connect(
                [](QString playlistId, ContentType type,
                   std::shared_ptr<QHash<QString, QString>> wanted) -> QCoro::Task<QHash<QString, QString>> {
                    const QJsonArray streams = co_await catalog::getStreams(playlistId, type);
                    co_return co_await runOn(Pool::Compute, [streams, wanted, type] {
                        QHash<QString, QString> found;
                        for (const QJsonValue& v : streams) {
                            const QJsonObject o = v.toObject();
                            const auto it = wanted->constFind(resultKey(o));
                            if (it == wanted->constEnd())
                                continue;
                            QString poster = providerAddress(o.value(QLatin1String("stream_icon")));
                            // A movie falls back to `cover` when it has no `stream_icon`; a series
                            // takes `cover` in either case.
                            if (poster.isEmpty() || type == ContentType::Series)
                                poster = providerAddress(o.value(QLatin1String("cover")));
                            if (!poster.isEmpty())
                                found.insert(*it, poster);
                        }
                        return found;
                    });
                }(group.playlistId, type, wanted),
                this,
                [this, request](const QHash<QString, QString>& found) {
                    if (request == m_request)
                        m_results.addPictures(found);
                });
        }
    }
}

void SearchModel::activate(int row) {
    // A row that toggles is done at that point. For the others an empty request means there is
    // nothing to open, and no signal goes out.
    if (m_results.toggle(row))
        return;
    const QVariantMap request = m_results.openRequest(row);
    if (!request.isEmpty())
        emit openRequested(request);
}

} // namespace kelora::search
