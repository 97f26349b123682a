#include "HtmlEntities.h"

#include <QRegularExpression>
#include <QStringView>

namespace {

QString decodeNumeric(QStringView body, const QString& whole)
{
    bool ok = false;
    const bool hex = body.size() > 1 && (body.at(1) == QLatin1Char('x') || body.at(1) == QLatin1Char('X'));
    const uint cp = hex ? body.mid(2).toUInt(&ok, 16) : body.mid(1).toUInt(&ok, 10);
    if (!ok || cp < 1 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return whole;
    return QStringView(QChar::fromUcs4(char32_t(cp))).toString();
}

QString decodeOne(QStringView body, const QString& whole)
{
    if (body.startsWith(QLatin1Char('#')))
        return decodeNumeric(body, whole);
    if (body == QLatin1String("amp"))
        return QStringLiteral("&");
    if (body == QLatin1String("lt"))
        return QStringLiteral("<");
    if (body == QLatin1String("gt"))
        return QStringLiteral(">");
    if (body == QLatin1String("quot"))
        return QStringLiteral("\"");
    if (body == QLatin1String("apos"))
        return QStringLiteral("'");
    return QString(QChar(0x00A0));
}

} // namespace

QString decodeHtmlEntities(const QString& text)
{
    if (text.isEmpty() || !text.contains(QLatin1Char('&')))
        return text;
    static const QRegularExpression pattern(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6}|amp|lt|gt|quot|apos|nbsp);"));
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += decodeOne(m.capturedView(1), m.captured(0));
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString plainTextToolTip(const QString& text)
{
    // Qt guesses rich text from the content; escaping inside an explicit rich-text wrapper makes
    // "<b>" show as typed, and pre-wrap keeps the line breaks of the plain text.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped());
}
