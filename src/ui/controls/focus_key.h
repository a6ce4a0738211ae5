#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kelora {

// A name under which focus can be given back to an element later, for instance after a pop-up
// that it opened has closed: `FocusKey.key: "channel:" + id`.
class FocusKey : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("FocusKey is an attached property")
    QML_ATTACHED(kelora::FocusKey)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged FINAL)
public:
    using QObject::QObject;
    static FocusKey* qmlAttachedProperties(QObject* object) { return new FocusKey(object); }

    QString key() const { return m_key; }
    void setKey(const QString& key);

    // The key of `item` or, failing that, of its nearest ancestor that has one.
    static QString keyOf(QQuickItem* item);
    // The visible item below `root` (inclusive) that carries `key`, or null.
    static QQuickItem* find(QQuickItem* root, const QString& key);

signals:
    void keyChanged();

private:
    QString m_key;
};

} // namespace kelora
