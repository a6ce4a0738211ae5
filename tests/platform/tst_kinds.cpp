#include "platform/kinds.h"

#include <QTest>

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
        QCOMPARE(toText(ProviderType::M3u), QStringLiteral("m3u"));
        QCOMPARE(toText(ProviderType::Xtream), QStringLiteral("xstream"));
        QCOMPARE(kinds::providerTypeFromText(u"xstream"), std::optional(ProviderType::Xtream));
        QCOMPARE(kinds::providerTypeFromText(u"m3u"), std::optional(ProviderType::M3u));
        for (const QString& other : {"", "Live", "xtream", "movie", " vod"}) {
            QVERIFY(!kinds::contentTypeFromText(other));
            QVERIFY(!kinds::providerTypeFromText(other));
        }
    }
};

QTEST_GUILESS_MAIN(TestKinds)
#include "tst_kinds.moc"
