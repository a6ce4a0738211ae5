#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kelora {

// A line icon of the kit ("search", "tv", "film", "list", "monitor", "settings", "info",
// "logout", "menu", "chevron-down", "chevron-right", "refresh", "x", "arrow-left", "star",
// "star-filled", "maximize", "sliders", "plus", "pencil", "trash", "eye", "eye-off", "grip", "check",
// "alert") drawn in `color`, so that screens colour icons from the Theme like text. Decorative: the control
// around it carries the accessible name.
class Icon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
public:
    explicit Icon(QQuickItem* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    // Whether the kit has an icon of this name.
    static bool exists(const QString& name);

    void paint(QPainter* painter) override;

signals:
    void nameChanged();
    void colorChanged();

private:
    QString m_name;
    QColor m_color = Qt::white;
};

} // namespace kelora
