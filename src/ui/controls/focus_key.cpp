/*
 * Attaches a string key to items and looks it up both ways: keyOf() climbs the parents, find()
 * searches downwards depth first.
 */
#include "focus_key.h"

#include <QQuickItem>
#include <QtQml/qqml.h>

namespace kelora {

namespace {
QString ownKey(QQuickItem* item) {
    // Passing false avoids creating an attached object on each item a search visits.
    const auto* attached = qobject_cast<FocusKey*>(qmlAttachedPropertiesObject<FocusKey>(item, false));
    return attached ? attached->key() : QString();
}
} // namespace

void FocusKey::setKey(const QString& key) {
    if (key == m_key)
        return;
    m_key = key;
    emit keyChanged();
}

QString FocusKey::keyOf(QQuickItem* item) {
    for (; item; item = item->parentItem())
        if (const QString key = ownKey(item); !key.isEmpty())
            return key;
    return {};
}

QQuickItem* FocusKey::find(QQuickItem* root, const QString& key) {
    // A hidden item ends the search of its whole subtree. If several items share a key, the first
    // in child order wins.
    if (!root || key.isEmpty() || !root->isVisible())
        return nullptr;
    if (ownKey(root) == key)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = find(child, key))
            return found;
    return nullptr;
}

} // namespace kelora
