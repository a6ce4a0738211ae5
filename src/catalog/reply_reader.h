#pragma once

#include "mapped_section.h"

#include <QByteArray>
#include <QJsonArray>
#include <QLocale>

namespace kelora::catalog {

// Maps a provider's item list reply (the bytes as received) into one content type of the cache in
// a single pass: the catalogue version, and per item the mapped record's compact JSON and its keys,
// the same as mapSection gives for the parsed reply. The reply is read in place and never becomes
// a JSON document. A reply that is not a JSON array, or not JSON at all, gives no items and is
// marked unreadable, so that it never replaces a cached catalogue.
//
// Replies that strict JSON rejects but Qt's parser has always taken (unescaped control characters,
// unknown escapes, lone surrogates, "1." and the like) go through Qt's parser, so every reply is
// read as before.
MappedSection readCatalogReply(ContentType type, const QJsonArray& rawCategories, QByteArray reply,
                               const QLocale& locale = QLocale());

} // namespace kelora::catalog
