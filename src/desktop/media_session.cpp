/*
 * Keeps a list of claims, newest last, and takes the newest whose owner and engine both still
 * exist as the active player. Claiming, updating and releasing edit that list and emit changed()
 * when the active claim is affected. The getters and the desktop's requests look the active claim
 * up afresh each time, so no separate "active" state has to be kept in step.
 */
#include "media_session.h"

#include "player/media_engine.h"

#include <QMetaMethod>

namespace kelora {

namespace {
MediaSession* g_instance = nullptr;
}

MediaSession::MediaSession(QObject* parent) : QObject(parent) {
    g_instance = this;
}

MediaSession::~MediaSession() {
    for (const Claim& c : m_claims)
        disconnect(c.gone);
    // A newer session may have taken the pointer over; only the one it still names clears it.
    if (g_instance == this)
        g_instance = nullptr;
}

MediaSession* MediaSession::instance() {
    return g_instance;
}

void MediaSession::claim(QObject* owner, MediaEngine* engine, const Info& info, std::function<void()> stop) {
    if (!owner)
        return;
    const Claim* before = current();
    // Compared before the list is edited, because `before` points into it. A repeated identical
    // claim still moves to the end and takes the new stop function, but emits nothing.
    const bool same = before && before->owner == owner && before->engine == engine && before->info == info;
    for (qsizetype i = 0; i < m_claims.size(); ++i) {
        if (m_claims[i].owner == owner) {
            disconnect(m_claims[i].gone);
            m_claims.removeAt(i);
            break;
        }
    }
    Claim c{owner, engine, info, std::move(stop), {}};
    c.gone = connect(owner, &QObject::destroyed, this, [this, owner] { release(owner); });
    m_claims.append(std::move(c));
    if (!same)
        emit changed();
}

void MediaSession::update(QObject* owner, const Info& info) {
    for (Claim& c : m_claims) {
        if (c.owner != owner || c.info == info)
            continue;
        c.info = info;
        // An inactive claim takes its new info silently; it shows once the claims after it are
        // gone.
        if (current() == &c)
            emit changed();
        return;
    }
}

void MediaSession::release(QObject* owner) {
    const Claim* before = current();
    // Read now, since the removals below leave `before` dangling.
    const QObject* activeOwner = before ? before->owner.data() : nullptr;
    bool wasActive = false;
    for (qsizetype i = 0; i < m_claims.size(); ++i) {
        // A destroyed owner's pointer is already null in its claim: match on the raw pointer too.
        if (m_claims[i].owner == owner || m_claims[i].owner.isNull()) {
            wasActive = wasActive || i == m_claims.size() - 1;
            disconnect(m_claims[i].gone);
            m_claims.removeAt(i);
            // The next claim has moved into this index, so it is looked at again.
            --i;
        }
    }
    prune();
    if (wasActive || activeOwner == owner)
        emit changed();
}

void MediaSession::prune() {
    m_claims.removeIf([](const Claim& c) { return c.owner.isNull() || c.engine.isNull(); });
}

const MediaSession::Claim* MediaSession::current() const {
    for (qsizetype i = m_claims.size() - 1; i >= 0; --i)
        if (!m_claims[i].owner.isNull() && !m_claims[i].engine.isNull())
            return &m_claims[i];
    return nullptr;
}

MediaEngine* MediaSession::engine() const {
    const Claim* c = current();
    return c ? c->engine.data() : nullptr;
}

MediaSession::Info MediaSession::info() const {
    const Claim* c = current();
    return c ? c->info : Info{};
}

QObject* MediaSession::owner() const {
    const Claim* c = current();
    return c ? c->owner.data() : nullptr;
}

void MediaSession::stop() {
    const Claim* c = current();
    if (!c)
        return;
    if (c->stop) {
        const auto stop = c->stop; // may release the claim
        stop();
    } else if (isSignalConnected(QMetaMethod::fromSignal(&MediaSession::stopRequested))) {
        // The test is for a listener of any kind: once something is connected, the engine is left
        // to it and not stopped here.
        emit stopRequested(c->info.kind);
    } else if (c->engine) {
        c->engine->stop();
    }
}

void MediaSession::emitFor(void (MediaSession::*signal)(Kind)) {
    if (const Claim* c = current())
        emit(this->*signal)(c->info.kind);
}

} // namespace kelora
