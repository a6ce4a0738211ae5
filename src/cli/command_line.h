#pragma once

#include <QCommandLineParser>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelora::cli {

// One command's arguments, read by QCommandLineParser. "-h, --help" prints the usage on stdout;
// an unknown option, a missing value or a wrong number of arguments prints what is wrong and the
// usage on stderr. A value that starts with "--" is never taken as a URL, a file or a name: it is
// a usage error, except where the command allows it (passwords).
class CommandLine {
public:
    // `command` follows "kelora-cli" in the usage line ("m3u", "account login"; empty for the
    // program itself).
    CommandLine(QString command, QString summary);

    // A value option when `valueName` is given, else a flag.
    void option(const QStringList& names, const QString& description, const QString& valueName = {},
                bool dashesAllowed = false);
    // Positional arguments in order; optional ones come after the required ones.
    void argument(const QString& name, const QString& description, bool optional = false,
                  bool dashesAllowed = false);
    // A group of subcommands: the first argument names one, the rest is left to it.
    void subcommand(const QString& name, const QString& summary);
    // Text after the generated help (examples, notes).
    void note(const QString& text) { m_notes = text; }

    // nullopt when the command should run; else the exit status, the usage already printed
    // (0 for --help, 2 for a usage error).
    std::optional<int> parse(const QStringList& args);

    bool isSet(const QString& name) const { return m_parser.isSet(name); }
    std::optional<QString> value(const QString& name) const;
    // The positional arguments; for a group, the subcommand's name and its arguments.
    QStringList arguments() const { return m_parser.positionalArguments(); }

    QString usage() const;
    // Prints "kelora-cli <command>: <message>" and the usage on stderr; returns 2.
    int usageError(const QString& message) const;

private:
    struct Argument {
        QString name, description;
        bool optional, dashesAllowed;
    };
    QString m_command, m_summary, m_notes;
    QCommandLineParser m_parser;
    QList<QCommandLineOption> m_valueOptions;
    QSet<QString> m_dashedValuesAllowed;
    QList<Argument> m_arguments;
    QList<std::pair<QString, QString>> m_subcommands;
};

} // namespace kelora::cli
