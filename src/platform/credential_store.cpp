#include "credential_store.h"

#include "app_paths.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace kelora {

namespace {
template <typename JobT> JobT* makeJob(const QString& name) {
    auto* job = new JobT(QLatin1String(app::identifier));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(name);
    return job;
}
} // namespace

QCoro::Task<Result<std::optional<QString>>> CredentialStore::read(QString name) {
    auto* job = makeJob<QKeychain::ReadPasswordJob>(name);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() == QKeychain::EntryNotFound)
        co_return Result<std::optional<QString>>::ok(std::nullopt);
    if (job->error() != QKeychain::NoError)
        co_return Result<std::optional<QString>>::fail(job->errorString());
    co_return Result<std::optional<QString>>::ok(job->textData());
}

QCoro::Task<Status> CredentialStore::write(QString name, QString secret) {
    auto* job = makeJob<QKeychain::WritePasswordJob>(name);
    job->setTextData(secret);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError)
        co_return Status::fail(job->errorString());
    co_return okStatus();
}

QCoro::Task<Status> CredentialStore::remove(QString name) {
    auto* job = makeJob<QKeychain::DeletePasswordJob>(name);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        co_return Status::fail(job->errorString());
    co_return okStatus();
}

} // namespace kelora
