/*
 * The results card. The constructor builds the layout and calls clearResults, so the card starts
 * with a dash and an empty bar. displayResults fills it from the server's JSON, reading each
 * missing or non-number field as 0. setTone colours the bar by re-polishing it, so that the
 * stylesheet's "tone" property takes effect. The back button only emits backToDashboard.
 */
#include "ExamResultsView.h"

#include "ServerNumber.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {
QLabel* centredLabel(const QString& text, const char* role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    // Plain text keeps server values from being read as markup. The "role" property is for the
    // stylesheet's selectors.
    label->setTextFormat(Qt::PlainText);
    if (role)
        label->setProperty("role", QString::fromLatin1(role));
    return label;
}
} // namespace

ExamResultsView::ExamResultsView(QWidget* parent)
    : QWidget(parent)
{
    outerLayout = new QVBoxLayout(this);
    outerLayout->setContentsMargins(32, 32, 32, 32);
    // A stretch of 1 above and 2 below sets the card a little above the centre. Sideways, the
    // 100-to-1 stretch lets the card grow up to its 520-pixel maximum.
    outerLayout->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);

    auto* card = new QFrame(this);
    card->setProperty("card", QStringLiteral("true"));
    card->setMaximumWidth(520);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(8);

    overlineLabel = centredLabel(tr("RÉSULTATS DE L'EXAMEN"), "overline", card);
    column->addWidget(overlineLabel);
    scoreLabel = centredLabel(QString(), nullptr, card);
    scoreLabel->setObjectName(QStringLiteral("ScoreValue"));
    column->addWidget(scoreLabel);
    percentageLabel = centredLabel(QString(), "muted", card);
    column->addWidget(percentageLabel);
    column->addSpacing(8);
    progressBar = new QProgressBar(card);
    progressBar->setRange(0, 100);
    progressBar->setTextVisible(false);
    progressBar->setProperty("size", QStringLiteral("lg"));
    column->addWidget(progressBar);
    column->addSpacing(8);
    answersLabel = centredLabel(QString(), "muted", card);
    column->addWidget(answersLabel);
    timeLabel = centredLabel(QString(), "caption", card);
    column->addWidget(timeLabel);
    column->addSpacing(16);
    backButton = new QPushButton(tr("Retour aux examens"), card);
    backButton->setProperty("qstyle", QStringLiteral("primary"));
    backButton->setProperty("qsize", QStringLiteral("lg"));
    // Return presses it as it would in a dialog.
    backButton->setAutoDefault(true);
    column->addWidget(backButton, 0, Qt::AlignHCenter);
    connect(backButton, &QPushButton::clicked, this, &ExamResultsView::onBackToDashboardClicked);

    row->addWidget(card, 100);
    row->addStretch(1);
    outerLayout->addLayout(row);
    outerLayout->addStretch(2);
    clearResults();
}

QString ExamResultsView::toneFor(double percentage)
{
    // Worked thresholds: 80 gives "success", 79.9 gives "warning", and 59.9 gives "danger".
    if (percentage >= 80.0)
        return QStringLiteral("success");
    if (percentage >= 60.0)
        return QStringLiteral("warning");
    return QStringLiteral("danger");
}

void ExamResultsView::displayResults(const QJsonObject& results)
{
    const auto count
        = [&results](const char* key) { return ServerNumber::wholeInt(results.value(QLatin1String(key))).value_or(0); };
    const int score = count("score");
    const int total = count("totalQuestions");
    const double percentage = ServerNumber::decimal(results.value(QLatin1String("percentage"))).value_or(0.0);
    const int correct = count("correctAnswers");
    const int timeSpent = count("timeSpent");

    scoreLabel->setText(QStringLiteral("%1 / %2").arg(score).arg(total));
    // The percentage is rounded to no decimals; for example, 66.7 is shown as "67 %".
    percentageLabel->setText(tr("%1 % de bonnes réponses").arg(percentage, 0, 'f', 0));
    const QString correctText = QString::number(correct) + QLatin1Char(' ')
        + (std::abs(static_cast<qint64>(correct)) <= 1 ? tr("réponse correcte") : tr("réponses correctes"));
    answersLabel->setText(tr("%1 sur %2").arg(correctText).arg(total));
    timeLabel->setText(
        tr("Temps passé : %1 min %2 s").arg(timeSpent / 60).arg(timeSpent % 60, 2, 10, QLatin1Char('0')));
    // A server's out-of-range share must not reach the bar as an undefined conversion.
    progressBar->setValue(static_cast<int>(std::trunc(qBound(0.0, percentage, 100.0))));
    setTone(toneFor(percentage));
}

void ExamResultsView::clearResults()
{
    // An en dash stands in the score until results arrive; an empty tone removes the bar's colour.
    scoreLabel->setText(QString(QChar(0x2013)));
    percentageLabel->clear();
    answersLabel->clear();
    timeLabel->clear();
    progressBar->setValue(0);
    setTone(QString());
}

void ExamResultsView::setTone(const QString& tone)
{
    progressBar->setProperty("tone", tone);
    // Qt style sheets do not re-read a dynamic-property selector by themselves, so the bar is
    // unpolished and polished again for the new tone to show.
    progressBar->style()->unpolish(progressBar);
    progressBar->style()->polish(progressBar);
}

void ExamResultsView::onBackToDashboardClicked()
{
    emit backToDashboard();
}
