#include "ServerNumber.h"

#include <QString>

#include <cmath>
#include <limits>

namespace ServerNumber {

namespace {

    bool isDigit(QChar c)
    {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    }

    // Digits from `from`, at least one; returns the index after them.
    qsizetype skipDigits(const QString& text, qsizetype from)
    {
        qsizetype i = from;
        while (i < text.size() && isDigit(text.at(i)))
            ++i;
        return i;
    }

    // The text without white space around it, when it reads as [-]digits[.digits]; empty
    // otherwise. Qt's own parsers would also take exponents, "inf" and "nan".
    QString plainDecimal(const QString& raw, bool fractionAllowed)
    {
        const QString text = raw.trimmed();
        qsizetype i = text.startsWith(QLatin1Char('-')) ? 1 : 0;
        const qsizetype intEnd = skipDigits(text, i);
        if (intEnd == i)
            return {};
        i = intEnd;
        if (fractionAllowed && i < text.size() && text.at(i) == QLatin1Char('.')) {
            const qsizetype fracEnd = skipDigits(text, i + 1);
            if (fracEnd == i + 1)
                return {};
            i = fracEnd;
        }
        return i == text.size() ? text : QString();
    }

} // namespace

std::optional<qint64> whole(const QJsonValue& value)
{
    if (value.isDouble()) {
        // Two different defaults tell a converted value from a refused one.
        const qint64 a = value.toInteger(0);
        const qint64 b = value.toInteger(1);
        return a == b ? std::optional<qint64>(a) : std::nullopt;
    }
    if (!value.isString())
        return std::nullopt;
    const QString text = plainDecimal(value.toString(), false);
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<int> wholeInt(const QJsonValue& value)
{
    const std::optional<qint64> number = whole(value);
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*number);
}

std::optional<double> decimal(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (!value.isString())
        return std::nullopt;
    const QString text = plainDecimal(value.toString(), true);
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok && std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

} // namespace ServerNumber
