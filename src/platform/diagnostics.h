#pragma once

#include <QString>

namespace kelora {

// Removes passwords, tokens and credential-carrying URL parts from any text before it is logged.
QString redact(const QString& text);

// Diagnostic lines: "[area] message", redacted, at warning or error level.
namespace diag {
void warn(const QString& area, const QString& message);
void error(const QString& area, const QString& message);
} // namespace diag

} // namespace kelora
