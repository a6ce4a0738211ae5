#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace kelora {

class MediaEngine;

// What the desktop sees of playback: the one player that plays now, with what it shows, and
// the desktop's requests to it (next, previous, stop, raise). Players claim it when they open
// a source and release it when they stop or go away; the last claim wins and a release falls
// back to the player claimed before, when it is still there. Lives on the UI thread.
class MediaSession : public QObject {
    Q_OBJECT
public:
    enum class Kind { None, Live, Movie, Episode, Catchup };
    Q_ENUM(Kind)

    struct Info {
        Kind kind = Kind::None;
        QString id; // stable within a kind: channel key, item id, episode id
        QString playlistId;
        QString title;     // the channel's name or the item's title
        QString programme; // what a channel shows now
        QString artUrl;    // the logo or poster address as the provider gave it
        bool operator==(const Info&) const = default;
    };

    explicit MediaSession(QObject* parent = nullptr);
    ~MediaSession() override;
    // The session of this process (the one made last), or none.
    static MediaSession* instance();

    // `stop`: how the owner stops when the desktop asks (none: whoever listens to stopRequested
    // for its kind stops it, else its engine is stopped).
    void claim(QObject* owner, MediaEngine* engine, const Info& info, std::function<void()> stop = {});
    // Updates the owner's info, whether it is the active one or not.
    void update(QObject* owner, const Info& info);
    void release(QObject* owner);

    bool isActive() const { return current() != nullptr; }
    MediaEngine* engine() const;
    Info info() const;
    QObject* owner() const;

    // The desktop's requests: next and previous go to whoever listens for the active kind.
    void next() { emitFor(&MediaSession::nextRequested); }
    void previous() { emitFor(&MediaSession::previousRequested); }
    void stop();
    void raise() { emit raiseRequested(); }

signals:
    // The active player, its engine or its info changed.
    void changed();
    void nextRequested(kelora::MediaSession::Kind kind);
    void previousRequested(kelora::MediaSession::Kind kind);
    void stopRequested(kelora::MediaSession::Kind kind);
    void raiseRequested();

private:
    struct Claim {
        QPointer<QObject> owner;
        QPointer<MediaEngine> engine;
        Info info;
        std::function<void()> stop;
        QMetaObject::Connection gone;
    };
    const Claim* current() const;
    void emitFor(void (MediaSession::*signal)(Kind));
    void prune();

    QList<Claim> m_claims; // oldest first; the last is the active one
};

} // namespace kelora
