/*
 * Claims the process's media session on each loadStarted, with the info stored so far; m_claimed
 * keeps updates and releases from being sent without a claim.
 */
#include "session_link.h"

#include "player/media_engine.h"

namespace kelora {

SessionLink::SessionLink(MediaEngine* engine, QObject* owner, std::function<void()> stop)
    : QObject(owner), m_engine(engine), m_owner(owner), m_stop(std::move(stop)) {
    connect(engine, &MediaEngine::loadStarted, this, &SessionLink::claim);
}

SessionLink::~SessionLink() {
    release();
}

void SessionLink::setInfo(const MediaSession::Info& info) {
    if (m_info == info)
        return;
    m_info = info;
    // Before a claim the info is only stored, and claim() hands it over later.
    if (MediaSession* session = MediaSession::instance(); session && m_claimed)
        session->update(m_owner, m_info);
}

void SessionLink::claim() {
    MediaSession* session = MediaSession::instance();
    if (!session || !m_engine)
        return;
    m_claimed = true;
    session->claim(m_owner, m_engine, m_info, m_stop);
}

void SessionLink::release() {
    // Makes the destructor harmless after an explicit release().
    if (!m_claimed)
        return;
    m_claimed = false;
    if (MediaSession* session = MediaSession::instance())
        session->release(m_owner);
}

} // namespace kelora
