/*
 * Builds a fixed-width card for one QCM. The header holds a difficulty pill and, optionally, a
 * pill for remaining passages; below come the title, description, time and question count, a
 * progress bar, and either a start button or a label. All shown values come from
 * QcmCardContent::fromJson. The constructor keeps the JSON and the id text, then runs buildUi
 * once. A click on the start button emits startRequested with the id and the title shown.
 */
#include "QcmCardWidget.h"

#include "ElidedText.h"
#include "HtmlEntities.h"
#include "JsonLogger.h"
#include "QcmCardContent.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
constexpr int kCardWidth = 300;
// The width that title and description are elided against, kept below the card width.
constexpr int kTextWidth = 264;

const QString kUi = QStringLiteral("ui");
} // namespace

// The pill is created without a parent; adding it to a layout gives it one. Its tone property
// selects the style sheet colours.
QLabel* makePill(const QString& text, const QString& tone)
{
    auto* pill = new QLabel(text);
    pill->setTextFormat(Qt::PlainText);
    pill->setProperty("pill", QStringLiteral("true"));
    pill->setProperty("tone", tone);
    pill->setAlignment(Qt::AlignCenter);
    return pill;
}

// Shows at most maxLines lines, cut by elideToLines. The height is fixed to that many line
// spacings, so cards line up whatever the text length: a title always takes 2 lines and a
// description 4. The full text goes into a tooltip only when the shown text differs from the
// simplified original.
QLabel* makeElidedLabel(const QString& text, const QFont& font, int maxLines, const QString& objectName)
{
    const QString shown = elideToLines(text, font, maxLines, kTextWidth);
    auto* label = new QLabel;
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setText(shown);
    label->setFont(font);
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFixedHeight(QFontMetrics(font).lineSpacing() * maxLines);
    if (text.simplified() != shown)
        label->setToolTip(plainTextToolTip(text));
    return label;
}

QcmCardWidget::QcmCardWidget(const QJsonObject& qcm, QWidget* parent)
    : QFrame(parent)
    , data(qcm)
{
    // The raw id's JSON type is logged before the conversion, followed by the id that results from
    // it.
    const QJsonValue raw = QcmCardContent::rawId(data);
    JsonLogger::debug(kUi, QStringLiteral("qcmCardInitRawId"),
        { { QStringLiteral("rawType"), static_cast<int>(raw.type()) }, { QStringLiteral("isDouble"), raw.isDouble() },
            { QStringLiteral("isString"), raw.isString() } });
    qcmId = QcmCardContent::idText(raw);
    JsonLogger::debug(kUi, QStringLiteral("qcmCardFinalId"),
        { { QStringLiteral("qcmId"), qcmId }, { QStringLiteral("isEmpty"), qcmId.isEmpty() } });
    setObjectName(QStringLiteral("QcmCard"));
    buildUi();
}

void QcmCardWidget::buildUi()
{
    const QcmCardContent content = QcmCardContent::fromJson(data);

    setFixedWidth(kCardWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("QcmCardHeader"));
    header->setFixedHeight(38);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 0, 16, 0);
    headerLayout->setSpacing(6);
    headerLayout->addWidget(makePill(content.difficulty, content.tone), 0, Qt::AlignVCenter);
    headerLayout->addStretch();
    // A pill appears only when more than one passage remains; 1, the default, shows none.
    if (content.remainingPassages > 1) {
        headerLayout->addWidget(
            makePill(QString::number(content.remainingPassages) + QLatin1Char(' ') + tr("passages restants"),
                QStringLiteral("accent")),
            0, Qt::AlignVCenter);
    }

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(16, 14, 16, 16);
    bodyLayout->setSpacing(6);

    // The title is kept for the startRequested signal.
    title = content.title;
    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    titleLabel = makeElidedLabel(title, titleFont, 2, QStringLiteral("QcmCardTitle"));
    bodyLayout->addWidget(titleLabel);

    QFont descFont = font();
    descFont.setPixelSize(12);
    bodyLayout->addWidget(makeElidedLabel(content.description, descFont, 4, QStringLiteral("QcmCardDesc")));
    bodyLayout->addSpacing(6);

    auto* meta = new QWidget(body);
    meta->setFixedHeight(18);
    auto* metaLayout = new QHBoxLayout(meta);
    metaLayout->setContentsMargins(0, 0, 0, 0);
    metaLayout->setSpacing(5);
    auto metaLabel = [meta](const QString& text) {
        auto* label = new QLabel(text, meta);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("QcmCardMeta"));
        return label;
    };
    // A value of zero hides its label. The stretch between the two labels keeps the question count
    // on the right.
    if (content.minutes >= 1)
        metaLayout->addWidget(metaLabel(tr("%1 min").arg(content.minutes)));
    metaLayout->addStretch();
    if (content.questionCount >= 1) {
        // The singular is used only for exactly 1.
        metaLayout->addWidget(metaLabel(QString::number(content.questionCount) + QLatin1Char(' ')
            + (content.questionCount == 1 ? tr("question") : tr("questions"))));
    }
    bodyLayout->addWidget(meta);

    auto* bar = new QProgressBar(body);
    bar->setRange(0, 100);
    bar->setValue(content.progress);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    // The success tone also applies to a completed QCM reported with no progress, which
    // progressValue turns into 100.
    if (content.progress == 100)
        bar->setProperty("tone", QStringLiteral("success"));
    bodyLayout->addWidget(bar);
    bodyLayout->addWidget(metaLabel(tr("%1 % complété").arg(content.progress)));
    bodyLayout->addSpacing(8);

    // A card with no id gets no button, even when it is not completed. It shows an empty label of
    // the same 34-pixel height instead, so every card keeps the same layout.
    if (!content.completed && !qcmId.isEmpty()) {
        startButton = new QPushButton(tr("Commencer"), body);
        startButton->setProperty("qstyle", QStringLiteral("primary"));
        startButton->setCursor(Qt::PointingHandCursor);
        startButton->setFixedHeight(34);
        // Outside a dialog a button answers Return only when asked to.
        startButton->setAutoDefault(true);
        connect(startButton, &QPushButton::clicked, this, &QcmCardWidget::onStartClicked);
        bodyLayout->addWidget(startButton);
    } else {
        auto* done = new QLabel(content.completed ? tr("Terminé") : QString(), body);
        done->setObjectName(QStringLiteral("QcmCardDone"));
        done->setFixedHeight(34);
        done->setAlignment(Qt::AlignCenter);
        bodyLayout->addWidget(done);
    }

    layout->addWidget(header);
    layout->addWidget(body);
    // Polishing first applies the style sheet's fonts and padding, so sizeHint is measured with
    // them before the height is fixed.
    ensurePolished();
    setFixedHeight(sizeHint().height());
}

void QcmCardWidget::onStartClicked()
{
    JsonLogger::debug(kUi, QStringLiteral("qcmCardStartRequested"), { { QStringLiteral("qcmId"), qcmId } });
    // Copies, and nothing of the card is touched after the emit: a receiver may delete the card.
    const QString id = qcmId;
    const QString shownTitle = title;
    emit startRequested(id, shownTitle);
}
