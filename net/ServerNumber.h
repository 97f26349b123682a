#pragma once

#include <QJsonValue>

#include <optional>

// Numbers in the exam server's replies. Many servers write them as JSON strings ("30"); such a
// text means the number it spells. Anything else (a fraction where a whole number is expected,
// words, an exponent, a decimal comma, a boolean, null) is no number, and the caller keeps its
// own fallback.
namespace ServerNumber {

// A whole number: a JSON number without fraction within the 64-bit range, or a text of decimal
// digits with an optional leading minus, white space around it allowed ("30", " -5 ").
std::optional<qint64> whole(const QJsonValue& value);
// The same within int range.
std::optional<int> wholeInt(const QJsonValue& value);
// A number that may have a fraction, as a share or a percentage: a JSON number, or a text of
// decimal digits with an optional minus and an optional point followed by digits ("87.5", "90").
std::optional<double> decimal(const QJsonValue& value);

} // namespace ServerNumber
