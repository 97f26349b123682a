/*
 * Turns one server QCM object into the values that a card shows. fromJson reads each field with
 * fallbacks: a second key when the first is empty or below one, then a default text or number,
 * with HTML entities decoded in texts. The id helpers are also called on their own by the card
 * widget.
 */
#include "QcmCardContent.h"

#include "HtmlEntities.h"
#include "ServerNumber.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// A value that is empty after trimming counts as missing, so a blank "title" falls back to
// "topic".
QString cardText(const QJsonObject& qcm, const QString& first, const QString& second)
{
    const QString text = decodeHtmlEntities(qcm.value(first).toString().trimmed());
    if (!text.isEmpty())
        return text;
    return decodeHtmlEntities(qcm.value(second).toString().trimmed());
}

// A missing or unreadable first value counts as 0. For example, estimated_minutes 0 with
// time_limit 20 gives 20, and both missing give 0.
int cardNumber(const QJsonObject& qcm, const QString& first, const QString& second)
{
    const int value = ServerNumber::wholeInt(qcm.value(first)).value_or(0);
    return value >= 1 ? value : ServerNumber::wholeInt(qcm.value(second)).value_or(0);
}

// Uses the card widget's translation context, so these strings share its translations.
QString tr(const char* text)
{
    return QCoreApplication::translate("QcmCardWidget", text);
}

} // namespace

QJsonValue QcmCardContent::rawId(const QJsonObject& qcm)
{
    const QJsonValue value = qcm.value(QStringLiteral("qcm_id"));
    if (value.isUndefined() || value.isNull())
        return qcm.value(QStringLiteral("id"));
    return value;
}

QString QcmCardContent::idText(const QJsonValue& raw)
{
    // Numbers go through toInt, so 12 gives "12", while a fraction or a value outside int gives
    // "0".
    if (raw.isDouble())
        return QString::number(raw.toInt(0));
    if (raw.isString())
        return raw.toString().trimmed();
    return raw.toVariant().toString().trimmed();
}

QString QcmCardContent::difficultyTone(const QString& difficulty)
{
    // The match ignores case through toLower. Any other text, the "Débutant" default included,
    // gets "success".
    const QString lower = difficulty.toLower();
    if (lower == QStringLiteral("avancé"))
        return QStringLiteral("danger");
    if (lower == QStringLiteral("intermédiaire"))
        return QStringLiteral("warning");
    return QStringLiteral("success");
}

// Examples: NaN becomes 0; completed with 0 gives 100; completed with 30 stays 30; 150.4 is
// bounded to 100; 42.6 rounds to 43.
int QcmCardContent::progressValue(double progress, bool completed)
{
    if (std::isnan(progress))
        progress = 0;
    if (completed && progress <= 0)
        return 100;
    return static_cast<int>(std::lround(qBound(0.0, progress, 100.0)));
}

QcmCardContent QcmCardContent::fromJson(const QJsonObject& qcm)
{
    QcmCardContent c;
    c.id = idText(rawId(qcm));
    c.completed = qcm.value(QStringLiteral("status")).toString().trimmed().toLower() == QLatin1String("completed");
    c.difficulty = decodeHtmlEntities(qcm.value(QStringLiteral("difficulty")).toString().trimmed());
    if (c.difficulty.isEmpty())
        c.difficulty = QStringLiteral("Débutant");
    c.tone = difficultyTone(c.difficulty);
    // The default of 1 means a missing field shows no passages pill.
    c.remainingPassages = ServerNumber::wholeInt(qcm.value(QStringLiteral("remaining_passages"))).value_or(1);
    c.title = cardText(qcm, QStringLiteral("title"), QStringLiteral("topic"));
    if (c.title.isEmpty())
        c.title = tr("QCM sans titre");
    c.description = cardText(qcm, QStringLiteral("description"), QStringLiteral("summary"));
    // The fallback description is built from the title, lowercased.
    if (c.description.isEmpty())
        c.description = tr("QCM sur les %1").arg(c.title.toLower());
    c.minutes = cardNumber(qcm, QStringLiteral("estimated_minutes"), QStringLiteral("time_limit"));
    c.questionCount = cardNumber(qcm, QStringLiteral("question_count"), QStringLiteral("questions_count"));
    c.progress = progressValue(ServerNumber::decimal(qcm.value(QStringLiteral("progress"))).value_or(0), c.completed);
    return c;
}
