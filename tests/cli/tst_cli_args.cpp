/*
 * Runs the built kelora-cli as a child process and judges it by its exit status, standard output
 * and standard error alone. cli() starts the program, waits for it and returns the three as a Run,
 * which the tests compare with their tables or with fixed values. The expected status is 0 for
 * help, 2 for a usage error and 1 when no credential store can be reached. Tests that pass the
 * fixture server's address call reset() first and end by expecting an empty request list, which
 * shows that nothing was sent.
 */
#include "fixture_server.h"
#include "test_env.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// kelora-cli's argument handling: help for every command, usage errors with status 2, and options
// that are never used as addresses or files.
class TestCliArgs : public QObject {
    Q_OBJECT
    kelora::test::TempDataDir m_data;
    // One server serves the whole class, so a test that checks the request list has to call
    // reset() before its first run.
    kelora::test::FixtureServer m_server;

    struct Run {
        int code;
        QString out, err;
    };
    // The default argument is evaluated at each call, so the child sees the test process's
    // environment as it is at that moment.
    static Run cli(const QStringList& args,
                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        QProcess p;
        p.setProcessEnvironment(env);
        // KELORA_BUILD_DIR has to be a string literal, because the compiler joins it with its
        // neighbours into one path. The arguments go to the program as a list, without a shell, so
        // they need no quoting.
        p.start(u"" KELORA_BUILD_DIR "/kelora-cli"_s, args);
        p.closeWriteChannel(); // a command that reads a password from stdin gets none
        // QProcess collects both output streams while it waits, so a long help text cannot block
        // the child on a full pipe.
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

private slots:
    // A failure here stops the run before the first test, so an empty request list later cannot
    // come from a server that never started.
    void initTestCase() { QVERIFY(m_server.isRunning()); }

    void helpForEveryCommand_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("usage");
        QTest::newRow("program") << QStringList{"--help"} << u"Usage: kelora-cli [options] <command>"_s;
        const QStringList commands{"account",     "sync",           "catalog", "m3u",      "xmltv",
                                   "xtream-info", "xtream-catalog", "play",    "download", "invoke"};
        // The space after the name is part of the expected text, so the usage of a command whose
        // name merely begins the same way does not match.
        for (const QString& c : commands)
            QTest::newRow(qPrintable(c)) << QStringList{c, "--help"} << u"Usage: kelora-cli %1 "_s.arg(c);
        for (const QString& c :
             {"login", "signup", "logout", "whoami", "devices", "playlists", "add-playlist"})
            QTest::newRow(qPrintable(u"account "_s + c))
                << QStringList{"account", c, "--help"} << u"Usage: kelora-cli account %1 "_s.arg(c);
        // These rows use -h, so the short form is covered as well as --help.
        for (const QString& c : {"providers", "counts", "page", "version"})
            QTest::newRow(qPrintable(u"catalog "_s + c))
                << QStringList{"catalog", c, "-h"} << u"Usage: kelora-cli catalog %1 "_s.arg(c);
        // Help wins over whatever else is on the line, a missing database included.
        QTest::newRow("help after arguments")
            << QStringList{"m3u", "http://x.test/l.m3u", "--entries", "--help"}
            << u"Usage: kelora-cli m3u [options] <url-or-file>"_s;
    }
    void helpForEveryCommand() {
        QFETCH(QStringList, args);
        QFETCH(QString, usage);
        const Run r = cli(args);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith(usage), qPrintable(r.out));
        QVERIFY(r.out.contains(u"--help"_s));
        QCOMPARE(r.err, QString());
    }

    void listsTheCommands() {
        const QString out = cli({"--help"}).out;
        // Each name has to start an indented line and be followed by a description. A mention
        // elsewhere in the text does not count, nor does "xtream-catalog" count as "catalog".
        for (const QString& c : {"account", "sync", "catalog", "m3u", "xmltv", "xtream-info",
                                 "xtream-catalog", "play", "download", "invoke"})
            QVERIFY2(out.contains(QRegularExpression(u"\\n  %1 +\\S"_s.arg(c))), qPrintable(c));
    }

    // The error column holds only the first line. Its prefix tells which level refused the line:
    // the program, a command, or a command with its verb.
    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("no command") << QStringList{} << u"kelora-cli: No command given."_s;
        QTest::newRow("unknown command") << QStringList{"fetch"} << u"kelora-cli: Unknown command 'fetch'."_s;
        QTest::newRow("unknown option")
            << QStringList{"m3u", "--bogus", "list.m3u"} << u"kelora-cli m3u: Unknown option 'bogus'."_s;
        // Stands before the command, so the program itself reports it and "m3u" is not part of the
        // prefix.
        QTest::newRow("unknown global option")
            << QStringList{"--bogus", "m3u"} << u"kelora-cli: Unknown option 'bogus'."_s;
        QTest::newRow("missing argument") << QStringList{"xtream-info", "http://p.test", "alice"}
                                          << u"kelora-cli xtream-info: Missing argument <pass>."_s;
        QTest::newRow("extra argument")
            << QStringList{"xmltv", "a.xml", "b.xml"} << u"kelora-cli xmltv: Unexpected argument 'b.xml'."_s;
        QTest::newRow("missing value") << QStringList{"play", "http://s.test/a.m3u8", "--seconds"}
                                       << u"kelora-cli play: Missing value after '--seconds'."_s;
        // "--name" is not taken as the value of "--id", although it follows directly. Otherwise
        // the line would be read with "--name" as the id and "x" as an argument.
        QTest::newRow("option as value") << QStringList{"download", "--id", "--name", "x", "http://s.test/a"}
                                         << u"kelora-cli download: Missing value after '--id'."_s;
        QTest::newRow("account without verb")
            << QStringList{"account"} << u"kelora-cli account: No command given."_s;
        QTest::newRow("unknown verb")
            << QStringList{"account", "delete"} << u"kelora-cli account: Unknown command 'delete'."_s;
        QTest::newRow("login without e-mail")
            << QStringList{"account", "login"} << u"kelora-cli account login: Missing argument <email>."_s;
        QTest::newRow("catalog page without type")
            << QStringList{"catalog", "page", "p1"} << u"kelora-cli catalog page: Missing argument <type>."_s;
        QTest::newRow("bad number") << QStringList{"xmltv", "g.xml", "--now", "soon"}
                                    << u"kelora-cli xmltv: --now takes whole seconds since 1970."_s;
    }
    void usageErrors() {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const Run r = cli(args);
        QCOMPARE(r.code, 2);
        // Usage errors leave standard output empty, so a script that captures it does not take the
        // usage text for a result.
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err.section(u'\n', 0, 0), error);
        QVERIFY2(r.err.contains(u"\n\nUsage: kelora-cli"_s), qPrintable(r.err)); // the usage follows
    }

    // Nothing that starts with "--" reaches the network or the disk as an address or a file.
    void optionsAreNeverAddresses() {
        m_server.reset();
        const QString url = m_server.url(u"/list.m3u"_s);
        QCOMPARE(cli({"m3u", url, "--help"}).code, 0);
        QCOMPARE(cli({"m3u", "--help", url}).code, 0);
        // After "--" the word "--help" is an ordinary argument, yet it is refused with status 2
        // and not opened as a file.
        QCOMPARE(cli({"m3u", "--", "--help"}).code, 2);
        // "--base" needs a value and does not accept "--entries" as one. The valid address that
        // follows is not fetched either.
        QCOMPARE(cli({"m3u", "--base", "--entries", url}).code, 2);
        QCOMPARE(cli({"xmltv", url, "--help"}).code, 0);
        QCOMPARE(cli({"download", url, "--help"}).code, 0);
        // One check covers all the calls above, including those where a valid address comes before
        // --help.
        QCOMPARE(m_server.requests(), QJsonArray());
    }

    // Over SSH or in a bare container there is no D-Bus session: one plain line, no session noise.
    void noCredentialStore() {
        m_server.reset();
        // An empty directory takes the place of the real runtime directory, where a session bus
        // socket could still be found after its address is removed from the environment.
        QTemporaryDir runtime;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        env.remove(u"DISPLAY"_s); // no bus is started on demand either
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
        for (const QStringList& args : {QStringList{"sync"}, QStringList{"account", "whoami"}}) {
            // The server option goes before the command, as it belongs to the program. It points
            // at the fixture server so that a request sent in spite of the missing store would be
            // recorded.
            const Run r = cli(QStringList{"--account-server", m_server.url(u""_s)} + args, env);
            QCOMPARE(r.code, 1);
            QCOMPARE(r.out, QString());
            // Exactly one line break: the message is a single line, with no usage text or library
            // output around it.
            QCOMPARE(r.err.count(u'\n'), 1);
            QVERIFY2(r.err.startsWith(u"No credential store is available"_s), qPrintable(r.err));
            QVERIFY(r.err.contains(u"Secret Service"_s));
        }
        // Help and commands that need no store still work.
        QCOMPARE(cli({"sync", "--help"}, env).code, 0);
        QCOMPARE(m_server.requests(), QJsonArray());
    }
};

QTEST_GUILESS_MAIN(TestCliArgs)
#include "tst_cli_args.moc"
