/*
 * Turns a command's declared options and arguments into one decision: run, or stop with an exit
 * status after the text has been printed. The declaring calls fill both Qt's parser and lists of
 * this class's own, and parse() uses those lists to catch what Qt accepts silently, such as an
 * option swallowed as a value or a wrong number of arguments. Declarations therefore come before
 * parse(), and values are read after it. The help text and the usage errors share usage(), so they
 * show the same layout.
 */
#include "command_line.h"

#include "cli.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace kelora::cli {

namespace {
// Two dashes are needed to match, so a value such as "-1" passes.
bool looksLikeOption(const QString& text) {
    return text.startsWith(u"--"_s);
}
} // namespace

CommandLine::CommandLine(QString command, QString summary)
    : m_command(std::move(command)), m_summary(std::move(summary)) {
    m_parser.setApplicationDescription(m_summary);
    // An ordinary option as far as Qt is concerned: parse() looks for it and prints usage()
    // itself.
    m_parser.addOption(QCommandLineOption({u"h"_s, u"help"_s}, u"Show this help and exit."_s));
}

void CommandLine::option(const QStringList& names, const QString& description, const QString& valueName,
                         bool dashesAllowed) {
    const QCommandLineOption option(names, description, valueName);
    m_parser.addOption(option);
    if (valueName.isEmpty())
        return;
    m_valueOptions.append(option);
    // Keyed by the last name in the list, which parse() looks up in the same way and also shows in
    // its message. With {"v", "version"} that is "version", so the long name belongs last.
    if (dashesAllowed)
        m_dashedValuesAllowed.insert(names.last());
}

void CommandLine::argument(const QString& name, const QString& description, bool optional,
                           bool dashesAllowed) {
    m_arguments.append({name, description, optional, dashesAllowed});
    m_parser.addPositionalArgument(name, description, optional ? u"[%1]"_s.arg(name) : u"<%1>"_s.arg(name));
}

void CommandLine::subcommand(const QString& name, const QString& summary) {
    if (m_subcommands.isEmpty()) {
        // Everything after the subcommand's name is the subcommand's own.
        m_parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
        // Added once, on the first call, as a placeholder for the help text. The names themselves
        // go into m_subcommands, where usage() and parse() find them.
        m_parser.addPositionalArgument(u"command"_s, u"One of the commands below."_s, u"<command> ..."_s);
    }
    m_subcommands.append({name, summary});
}

// Keeps an option that was not given (nullopt) apart from one given with an empty value.
std::optional<QString> CommandLine::value(const QString& name) const {
    if (!m_parser.isSet(name))
        return std::nullopt;
    return m_parser.value(name);
}

QString CommandLine::usage() const {
    QString line = u"Usage: kelora-cli"_s;
    if (!m_command.isEmpty())
        line += u' ' + m_command;
    line += u" [options]"_s;
    if (!m_subcommands.isEmpty()) {
        line += u" <command> [arguments]"_s;
    } else {
        for (const Argument& a : m_arguments)
            line += (a.optional ? u" [%1]"_s : u" <%1>"_s).arg(a.name);
    }
    // Qt's own text after its first line: the summary, the options and the arguments.
    QString text = line + u'\n' + m_parser.helpText().section(u'\n', 1);
    if (!m_subcommands.isEmpty()) {
        // The longest name sets the column: with "xtream-catalog" (14 characters) in the list,
        // "m3u" is padded to 16 and the summaries line up.
        qsizetype width = 0;
        for (const auto& [name, summary] : m_subcommands)
            width = std::max(width, name.size());
        text += u"\nCommands:\n"_s;
        for (const auto& [name, summary] : m_subcommands)
            text += u"  "_s + name.leftJustified(width + 2) + summary + u'\n';
        text += u"\nRun \"kelora-cli %1<command> --help\" for a command's usage.\n"_s.arg(
            m_command.isEmpty() ? QString() : m_command + u' ');
    }
    if (!m_notes.isEmpty())
        text += u'\n' + m_notes + u'\n';
    return text;
}

int CommandLine::usageError(const QString& message) const {
    const QString name = m_command.isEmpty() ? u"kelora-cli"_s : u"kelora-cli "_s + m_command;
    std::fprintf(stderr, "%s: %s\n\n%s", qPrintable(name), message.toUtf8().constData(),
                 usage().toUtf8().constData());
    std::fflush(stderr);
    return 2;
}

std::optional<int> CommandLine::parse(const QStringList& args) {
    // The parser skips the first entry as the program's name.
    const bool parsed = m_parser.parse(QStringList{u"kelora-cli"_s} + args);
    // Help wins over any other mistake on the same line, so "m3u --help" never runs.
    if (m_parser.isSet(u"help"_s)) {
        const QByteArray text = usage().toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
        return 0;
    }
    if (!parsed)
        return usageError(m_parser.errorText());
    for (const QCommandLineOption& option : m_valueOptions) {
        const QString name = option.names().last();
        if (m_dashedValuesAllowed.contains(name))
            continue;
        // Qt takes the next word as the value whatever it looks like, so "--base --entries" would
        // set base to "--entries" without an error. values() covers an option given several times,
        // not just its last use.
        for (const QString& v : m_parser.values(name))
            if (looksLikeOption(v))
                return usageError(u"Missing value after '--%1'."_s.arg(name));
    }
    const QStringList positional = m_parser.positionalArguments();
    if (!m_subcommands.isEmpty()) {
        if (positional.isEmpty())
            return std::nullopt; // the caller decides (e.g. --version needs no command)
        // Checks the name alone; the words after it are left for the subcommand's own CommandLine
        // to judge.
        for (const auto& entry : m_subcommands)
            if (entry.first == positional.first())
                return std::nullopt;
        return usageError(u"Unknown command '%1'."_s.arg(positional.first()));
    }
    qsizetype required = 0;
    for (const Argument& a : m_arguments)
        required += a.optional ? 0 : 1;
    // The number of words given is also the index of the first one missing: with <server> <user>
    // <pass> and one word, at(1) names "user". This works because optional arguments are declared
    // last.
    if (positional.size() < required)
        return usageError(u"Missing argument <%1>."_s.arg(m_arguments.at(positional.size()).name));
    if (positional.size() > m_arguments.size())
        return usageError(u"Unexpected argument '%1'."_s.arg(positional.at(m_arguments.size())));
    // The count was checked above, so each index has a declared argument. A word with leading
    // dashes gets this far only after "--", since Qt reads it as an option otherwise.
    for (qsizetype i = 0; i < positional.size(); ++i)
        if (!m_arguments.at(i).dashesAllowed && looksLikeOption(positional.at(i)))
            return usageError(u"'%1' is not a valid <%2>."_s.arg(positional.at(i), m_arguments.at(i).name));
    return std::nullopt;
}

} // namespace kelora::cli
