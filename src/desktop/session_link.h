#pragma once

#include "media_session.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace kelora {

// Ties one player's engine to the process's media session: the player claims the session each
// time its engine opens a source and releases it when it closes (release()) or goes away. A
// stop between two sources (a change of channel) keeps the claim, so that the desktop's
// controls stay with the player meanwhile. The player only hands over what it shows (setInfo)
// and how it stops.
class SessionLink : public QObject {
    Q_OBJECT
public:
    SessionLink(MediaEngine* engine, QObject* owner, std::function<void()> stop = {});
    ~SessionLink() override;

    void setInfo(const MediaSession::Info& info);
    const MediaSession::Info& info() const { return m_info; }
    // The player closed: the desktop no longer sees it (until its next source).
    void release();

private:
    void claim();

    QPointer<MediaEngine> m_engine;
    QObject* m_owner;
    std::function<void()> m_stop;
    MediaSession::Info m_info;
    bool m_claimed = false;
};

} // namespace kelora
