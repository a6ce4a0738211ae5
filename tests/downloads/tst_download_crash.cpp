/*
 * Runs the real command-line program as a child process against a local server, kills it four
 * times and lets a fifth run finish. The runs share nothing but the data directory, so whatever a
 * resume needs must already be on disk when the kill comes. The server's request log then shows
 * whether the later runs really continued.
 */
#include "fixture_server.h"
#include "test_env.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Kills a downloading kelora-cli at several points of a transfer and starts the same id again;
// the finished file must be byte-identical to the source.
class TestDownloadCrash : public QObject {
    Q_OBJECT
private slots:
    void killAndResume() {
        QTemporaryDir media;
        QByteArray source(4 * 1048576, Qt::Uninitialized);
        // A fixed seed gives the same bytes in each run, and varied content makes a shifted or
        // repeated piece show up in the final comparison.
        QRandomGenerator gen(7);
        for (char& c : source)
            c = static_cast<char>(gen.bounded(256));
        {
            QFile f(media.path() + "/film.bin");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(source);
        }
        kelora::test::FixtureServer server(media.path());
        QVERIFY(server.isRunning());
        // 4194304 bytes in pieces of 32768 make 128 pieces; at 5 ms each that is about 640 ms,
        // long enough to be caught midway.
        server.route({{"path", "/film.bin"},
                      {"file", "film.bin"},
                      {"etag", "\"f1\""},
                      {"chunk_size", 32768},
                      {"chunk_delay_ms", 5}});
        kelora::test::TempDataDir data;
        // The colon of the id film:1 becomes an underscore in the file name.
        const QString part = data.path() + "/downloads/film_1-film.bin.part";
        const QString url = server.namedUrl("/film.bin");

        auto launch = [&](QProcess& p) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("KELORA_TEST_RESOLVE", server.resolveEntry());
            env.insert("KELORA_DATA_DIR", data.path());
            p.setProcessEnvironment(env);
            p.start(u"" KELORA_BUILD_DIR "/kelora-cli"_s, {"download", url, "--id", "film:1"});
            QVERIFY(p.waitForStarted());
        };
        // Before any byte, then in the middle at rising sizes.
        for (const qint64 killAt : {qint64(-1), qint64(300000), qint64(1500000), qint64(3000000)}) {
            QProcess p;
            launch(p);
            // A wait for a size also ends if the process has exited, so it can't hang on a file
            // that will grow no further.
            if (killAt < 0)
                QTest::qWait(30);
            else
                QTRY_VERIFY_WITH_TIMEOUT(
                    QFileInfo(part).size() >= killAt || p.state() == QProcess::NotRunning, 30000);
            p.kill();
            // The old process must be gone before the next one writes to the same partial file.
            p.waitForFinished();
        }
        QProcess last;
        launch(last);
        QVERIFY(last.waitForFinished(60000));
        QCOMPARE(last.exitCode(), 0);
        QFile done(data.path() + "/downloads/film_1-film.bin");
        QVERIFY(done.open(QIODevice::ReadOnly));
        QVERIFY(done.readAll() == source);
        // Resumed requests asked for the rest, not the whole file again.
        int ranged = 0;
        // Leaves out bytes=0-0, the form the probe uses, so just requests for a remainder are
        // counted.
        for (const QJsonValue& r : server.requests())
            ranged += r["headers"]["Range"].toString().startsWith("bytes=") &&
                      r["headers"]["Range"].toString() != "bytes=0-0";
        // Up to three runs can find a partial file from the run before; two is the least that
        // proves resuming.
        QVERIFY(ranged >= 2);
    }
};

QTEST_GUILESS_MAIN(TestDownloadCrash)
#include "tst_download_crash.moc"
