#pragma once

#include <QJsonValue>
#include <QString>

// What a provider names is not trusted: its texts are shown as plain text of a bounded length,
// and only web addresses are taken from it.
namespace kelora {

inline constexpr int maxProviderText = 200;

// A JSON number as text: whole numbers as integers, others in their shortest exact form.
QString numberText(const QJsonValue& value);

// A provider value as one line of plain text: trimmed, runs of white space and control
// characters made one space, at most `max` characters (an ellipsis marks a cut).
QString providerText(const QJsonValue& value, int max = maxProviderText);
// An image or page address a provider gave: http(s) with a host, else empty.
QString providerAddress(const QJsonValue& value);

} // namespace kelora
