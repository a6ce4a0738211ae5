/*
 * Pins the stored text of the content and provider types in both directions. Parsing gives an
 * optional, so an unknown text yields nothing instead of some default type.
 */
#include "platform/kinds.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace kelora;

// The texts are what databases, settings and the account server hold: they never change.
class TestKinds : public QObject {
    Q_OBJECT
private slots:
    void storedTexts() {
        const QList<QPair<ContentType, QString>> content{
            {ContentType::Live, "live"}, {ContentType::Vod, "vod"}, {ContentType::Series, "series"}};
        for (const auto& [type, text] : content) {
            QCOMPARE(toText(type), text);
            QCOMPARE(kinds::contentTypeFromText(text), std::optional(type));
        }
        QCOMPARE(toText(ProviderType::M3u), u"m3u"_s);
        // The stored spelling has an s after the x; "xtream" is among the rejected texts below.
        QCOMPARE(toText(ProviderType::Xtream), u"xstream"_s);
        QCOMPARE(kinds::providerTypeFromText(u"xstream"), std::optional(ProviderType::Xtream));
        QCOMPARE(kinds::providerTypeFromText(u"m3u"), std::optional(ProviderType::M3u));
        // Matching is exact: other case, a leading space or an empty text fails.
        for (const QString& other : {"", "Live", "xtream", "movie", " vod"}) {
            QVERIFY(!kinds::contentTypeFromText(other));
            QVERIFY(!kinds::providerTypeFromText(other));
        }
    }
};

QTEST_GUILESS_MAIN(TestKinds)
#include "tst_kinds.moc"
