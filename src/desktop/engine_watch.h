#pragma once

#include "player/media_engine.h"

#include <QList>
#include <QPointer>
#include <initializer_list>

namespace kelora {

// The engine a desktop service watches: it follows the session's engine and connects the given
// signals of each new one to the service's slot, dropping the old engine's.
class EngineWatch {
public:
    using Signal = void (MediaEngine::*)();

    // False when `engine` is already the one watched.
    template <typename Receiver>
    bool follow(MediaEngine* engine, std::initializer_list<Signal> signalList, Receiver* receiver,
                void (Receiver::*slot)()) {
        if (engine == m_engine)
            return false;
        for (const auto& c : std::as_const(m_connections))
            QObject::disconnect(c);
        m_connections.clear();
        m_engine = engine;
        if (engine)
            for (const Signal signal : signalList)
                m_connections << QObject::connect(engine, signal, receiver, slot);
        return true;
    }

    MediaEngine* get() const { return m_engine; }

private:
    QPointer<MediaEngine> m_engine;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace kelora
