#pragma once

#include "platform/result.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace kelora::catalog {

// A database file holding one table of JSON records keyed by id (version 1 of its schema), as the
// downloads and the recordings keep them. Each call is one transaction on the calling thread;
// failures come back with the given texts when the database names none.
class JsonTable {
public:
    struct Texts {
        QString openFailed;
        QString requestFailed;
    };
    JsonTable(QString path, QString table, Texts texts);

    Status put(const QString& id, const QJsonObject& record) const;
    // Rows that are not JSON objects come back empty; the caller decides what it can read.
    Result<QList<QJsonObject>> all() const;
    Status remove(const QString& id) const;

private:
    QString m_path;
    QString m_table; // a fixed name from the code, never outside input
    Texts m_texts;
};

} // namespace kelora::catalog
