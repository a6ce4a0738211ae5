/*
 * Paints a named SVG resource in a chosen colour. Changing the name or colour schedules a repaint,
 * and paint() recolours the cached text and renders it to fill the item.
 */
#include "icon.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// Failed reads are cached as empty text too, so a missing icon is not opened again on each paint.
QByteArray source(const QString& name) {
    static QHash<QString, QByteArray> cache;
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    QFile file(u":/Kelora/Controls/icons/%1.svg"_s.arg(name));
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    cache.insert(name, text);
    return text;
}
} // namespace

Icon::Icon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(20, 20);
}

void Icon::setName(const QString& name) {
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
    update();
}

void Icon::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

bool Icon::exists(const QString& name) {
    return !source(name).isEmpty();
}

void Icon::paint(QPainter* painter) {
    // Replacing text in this copy detaches it, so the cache keeps "currentColor" for other
    // colours.
    QByteArray svg = source(m_name);
    if (svg.isEmpty())
        return;
    // The files draw in "currentColor", as icons in a page would.
    svg.replace("currentColor", m_color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    // HexRgb leaves out alpha, so transparency is applied through the painter.
    painter->setOpacity(m_color.alphaF());
    renderer.render(painter, boundingRect());
}

} // namespace kelora
