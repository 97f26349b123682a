#include "HtmlEntities.h"

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <iterator>

namespace {

struct NamedReference
{
    const char* name;
    char32_t first;
    char32_t second; // 0 for the names that stand for one code point
};

// The names of the WHATWG HTML list of named character references that end with ";", as Python's
// standard library ships the list; scripts/make-html-entities writes the file and is run again to
// bring in a newer list.
constexpr NamedReference kNamedReferences[] = {
#include "HtmlNamedReferences.inc"
};

constexpr bool namesInByteOrder()
{
    for (std::size_t i = 1; i < std::size(kNamedReferences); ++i) {
        const char* a = kNamedReferences[i - 1].name;
        const char* b = kNamedReferences[i].name;
        while (*a != '\0' && *a == *b) {
            ++a;
            ++b;
        }
        if (static_cast<unsigned char>(*a) >= static_cast<unsigned char>(*b))
            return false;
    }
    return true;
}
static_assert(namesInByteOrder(), "the binary search needs the names sorted and unique");

// The names are ASCII, so comparing UTF-16 units with Latin-1 bytes keeps the table's order.
const NamedReference* findNamedReference(QStringView name)
{
    const auto end = std::end(kNamedReferences);
    const auto it = std::lower_bound(std::begin(kNamedReferences), end, name,
        [](const NamedReference& entry, QStringView key) { return key.compare(QLatin1String(entry.name)) > 0; });
    if (it == end || name.compare(QLatin1String(it->name)) != 0)
        return nullptr;
    return it;
}

void appendCodePoint(QString& out, char32_t cp)
{
    out += QStringView(QChar::fromUcs4(cp));
}

void appendNumeric(QString& out, QStringView body, QStringView whole)
{
    bool ok = false;
    const bool hex = body.size() > 1 && (body.at(1) == QLatin1Char('x') || body.at(1) == QLatin1Char('X'));
    const uint cp = hex ? body.mid(2).toUInt(&ok, 16) : body.mid(1).toUInt(&ok, 10);
    if (!ok || cp < 1 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        out += whole;
    else
        appendCodePoint(out, char32_t(cp));
}

void appendDecoded(QString& out, QStringView body, QStringView whole)
{
    if (body.startsWith(QLatin1Char('#'))) {
        appendNumeric(out, body, whole);
        return;
    }
    const NamedReference* reference = findNamedReference(body);
    if (!reference) {
        out += whole;
        return;
    }
    appendCodePoint(out, reference->first);
    if (reference->second != 0)
        appendCodePoint(out, reference->second);
}

} // namespace

QString decodeHtmlEntities(const QString& text)
{
    if (text.isEmpty() || !text.contains(QLatin1Char('&')))
        return text;
    // The name part covers every name of the table; a name that fits it but is not in the table
    // stays as written.
    static const QRegularExpression pattern(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6}|[A-Za-z][A-Za-z0-9]{1,31});"));
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        appendDecoded(out, m.capturedView(1), m.capturedView(0));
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
