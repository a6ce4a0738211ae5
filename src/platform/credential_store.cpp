/*
 * Reads, writes and deletes secrets through the keychain library as coroutines. Each operation
 * first asks unavailable() for a reason to give up, then starts a job built by makeJob, suspends
 * until its finished signal, and turns the job's error code into a result value. The probe behind
 * unavailable() runs once, and its answer is shared by all three operations.
 */
#include "credential_store.h"

#include "app_paths.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#endif

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// With insecure fallback off, a job fails rather than keep the secret unprotected. Auto-delete
// makes the job delete itself once finished, so callers must neither delete it nor hold on to the
// pointer.
template <typename JobT> JobT* makeJob(const QString& name) {
    auto* job = new JobT(QLatin1String(app::identifier));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(name);
    return job;
}

std::optional<QString> probe() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const QString missing =
        u"No credential store is available, so sign-ins and passwords cannot be kept. Start a Secret "
        "Service in your desktop session (gnome-keyring or KWallet; install gnome-keyring if there is "
        "none)%1."_s;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // This comes before the first use of bus.interface(), which needs a live connection.
    if (!bus.isConnected())
        return missing.arg(u", or run Kelora inside a session with a D-Bus session bus"_s);
    // The backends the keychain library speaks to, running or started on demand by the bus.
    const QStringList services{u"org.freedesktop.secrets"_s, u"org.kde.kwalletd6"_s, u"org.kde.kwalletd5"_s};
    const QStringList activatable = bus.interface()->activatableServiceNames().value();
    for (const QString& service : services)
        if (bus.interface()->isServiceRegistered(service).value() || activatable.contains(service))
            return std::nullopt;
    return missing.arg(QString());
#else
    return std::nullopt; // the system's own vault is always there
#endif
}
} // namespace

std::optional<QString> CredentialStore::unavailable() {
    // The static runs probe() on the first call only, so a service started later is noticed only
    // after a restart.
    static const std::optional<QString> reason = probe();
    return reason;
}

QCoro::Task<Result<std::optional<QString>>> CredentialStore::read(QString name) {
    if (const auto missing = unavailable())
        co_return Result<std::optional<QString>>::fail(*missing);
    auto* job = makeJob<QKeychain::ReadPasswordJob>(name);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    // A missing entry is an answer, not an error, and stays distinct from a stored empty string.
    // The test must precede the general one below, which would report it as a failure.
    if (job->error() == QKeychain::EntryNotFound)
        co_return Result<std::optional<QString>>::ok(std::nullopt);
    if (job->error() != QKeychain::NoError)
        co_return Result<std::optional<QString>>::fail(job->errorString());
    co_return Result<std::optional<QString>>::ok(job->textData());
}

QCoro::Task<Status> CredentialStore::write(QString name, QString secret) {
    if (const auto missing = unavailable())
        co_return Status::fail(*missing);
    auto* job = makeJob<QKeychain::WritePasswordJob>(name);
    job->setTextData(secret);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError)
        co_return Status::fail(job->errorString());
    co_return okStatus();
}

QCoro::Task<Status> CredentialStore::remove(QString name) {
    if (const auto missing = unavailable())
        co_return Status::fail(*missing);
    auto* job = makeJob<QKeychain::DeletePasswordJob>(name);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    // The entry is gone either way, so removing the same name twice gives ok both times.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        co_return Status::fail(job->errorString());
    co_return okStatus();
}

} // namespace kelora
