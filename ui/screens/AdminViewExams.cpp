/*
 * Fills the supervisor's exam monitoring screen from server data and sends the supervisor's
 * actions back through the client. updateExamsList rebuilds the table and the activeExams map,
 * keyed by exam id, at the same time. Each row's hidden column 0 holds that id, and every
 * selection handler reads it back to find the record. Details, photos and security status are all
 * drawn from the map, so a details reply or a surveillance photo for an id that is not in the
 * current list is dropped. Sending a message and forcing a finish both emit a signal first, then
 * call the client when one is set.
 */
#include "AdminView.h"

#include "AdminExamRules.h"
#include "ConfirmDialog.h"
#include "NetworkManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QJsonValue>
#include <QLabel>
#include <QLayoutItem>
#include <QProgressBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Builds one record from a server exam object. Missing keys give empty strings, zero times and
// security off. A start_time that is not ISO 8601 gives an invalid QDateTime, which prints as an
// empty cell. Photos are not filled here.
AdminView::ActiveExam recordFrom(const QJsonObject& exam)
{
    AdminView::ActiveExam record;
    record.id = exam.value(QStringLiteral("id")).toString();
    record.studentName = exam.value(QStringLiteral("student_name")).toString();
    record.studentEmail = exam.value(QStringLiteral("student_email")).toString();
    record.qcmTitle = exam.value(QStringLiteral("qcm_title")).toString();
    record.startTime = QDateTime::fromString(exam.value(QStringLiteral("start_time")).toString(), Qt::ISODate);
    record.timeLimit = exam.value(QStringLiteral("time_limit")).toInt(0);
    record.remainingTime = exam.value(QStringLiteral("remaining_time")).toInt(0);
    record.securityEnabled = exam.value(QStringLiteral("security_enabled")).toBool(false);
    for (const QJsonValue& issue : exam.value(QStringLiteral("security_issues")).toArray())
        record.securityIssues.append(issue.toString());
    return record;
}

// Plain text format, so an issue string from the server is shown exactly as written and never read
// as rich text.
QLabel* statusLabel(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setStyleSheet(style);
    return label;
}

} // namespace

// Only asks for the list: the table changes when the reply reaches updateExamsList. Without a
// client, nothing happens.
void AdminView::refreshExams()
{
    if (client)
        client->fetchActiveExams();
}

void AdminView::onRefreshClicked()
{
    refreshExams();
}

void AdminView::showExamDetails(const QString& examId)
{
    if (client)
        client->fetchExamDetails(examId);
}

// Takes the row of the first selected cell and reads column 0, which holds the id even while
// hidden. Returns an empty string when nothing is selected or that cell is missing.
QString AdminView::selectedExamId() const
{
    const QList<QTableWidgetItem*> selected = examsTable->selectedItems();
    if (selected.isEmpty())
        return QString();
    const QTableWidgetItem* id = examsTable->item(selected.first()->row(), 0);
    return id ? id->text() : QString();
}

// Uses the current row rather than the selection, and returns nullopt instead of an empty string
// so a missing id is never mistaken for an empty one. The row is -1 when there is no current cell.
std::optional<QString> AdminView::currentRowExamId() const
{
    const int row = examsTable->currentRow();
    const QTableWidgetItem* id = row >= 0 ? examsTable->item(row, 0) : nullptr;
    if (!id)
        return std::nullopt;
    return id->text();
}

void AdminView::onExamSelected()
{
    if (examsTable->selectedItems().isEmpty())
        return;
    // The details arrive later, through updateExamDetails.
    showExamDetails(selectedExamId());
}

void AdminView::onMessageClicked()
{
    if (examsTable->selectedItems().isEmpty())
        return;
    // Read before the dialog opens, so the message goes to the exam selected at the click, even if
    // the list is rebuilt while the supervisor types.
    const QString examId = selectedExamId();
    bool ok = false;
    const QPointer<AdminView> self(this);
    const QString text = QInputDialog::getText(
        this, tr("Envoyer un message"), tr("Message pour l'étudiant:"), QLineEdit::Normal, QString(), &ok);
    // The view may have gone while the supervisor was typing.
    if (!self || !ok || text.isEmpty())
        return;
    // The signal goes out whether or not a client is set; only the network send needs one.
    emit messageToStudent(examId, text);
    if (client)
        client->sendMessageToStudent(examId, text);
}

void AdminView::onForceFinishClicked()
{
    const QList<QTableWidgetItem*> selected = examsTable->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = selected.first()->row();
    // Column 0 gives the id and column 1 the student name for the prompt. A missing cell gives an
    // empty string rather than a null dereference.
    const QString examId = examsTable->item(row, 0) ? examsTable->item(row, 0)->text() : QString();
    const QString name = examsTable->item(row, 1) ? examsTable->item(row, 1)->text() : QString();
    auto* dialog = new ConfirmDialog(tr("Confirmation"),
        tr("Êtes-vous sûr de vouloir forcer la fin de l'examen pour %1 ?").arg(name), ConfirmDialog::Danger, this);
    dialog->setConfirmText(tr("Forcer la fin"));
    dialog->setCancelText(tr("Annuler"));
    // The id is captured by value now, so a table rebuilt while the dialog is open does not change
    // which exam is finished.
    dialog->setCallback([this, examId](bool confirmed) {
        if (!confirmed)
            return;
        emit forceFinishExam(examId);
        if (client)
            client->finishExam(examId);
    });
    dialog->open();
}

void AdminView::onConfigChanged()
{
    if (client)
        client->saveAdminConfig(configObject());
}

// Gathers the policy from the checkboxes and spin box. The photo interval comes from the combo
// item's data, not its label, and an item with no data gives 0. AdminExamRules::policyObject
// shapes the JSON.
QJsonObject AdminView::configObject() const
{
    AdminExamRules::PolicySettings settings;
    settings.checkProcesses = checkProcessesBox->isChecked();
    settings.forceFullscreen = fullscreenBox->isChecked();
    settings.useHooks = hooksBox->isChecked();
    settings.enablePhotos = photosBox->isChecked();
    settings.photoIntervalSeconds = photoIntervalBox->currentData().toInt();
    settings.enableRecording = audioBox->isChecked();
    settings.enableTimeLimit = timeLimitBox->isChecked();
    settings.defaultTimeLimitMinutes = durationBox->value();
    return AdminExamRules::policyObject(settings);
}

void AdminView::updateExamsList(const QJsonArray& exams)
{
    // Rows and map are emptied together, so no id stays in the map after leaving the table. Exams
    // dropped from the new list lose their stored photos, and a duplicate id overwrites its map
    // entry but still adds a second row.
    examsTable->setRowCount(0);
    activeExams.clear();
    for (const QJsonValue& value : exams) {
        const ActiveExam record = recordFrom(value.toObject());
        activeExams.insert(record.id, record);
        const int row = examsTable->rowCount();
        examsTable->insertRow(row);
        // Cell order is column order: 0 id, 1 name, 2 title, 3 start time, 4 remaining time. Other
        // methods read columns 0 and 1 by index.
        const QStringList cells { record.id, record.studentName, record.qcmTitle,
            record.startTime.toString(QStringLiteral("HH:mm:ss")), AdminExamRules::clockText(record.remainingTime) };
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells.at(column));
            // Any reported security issue tints every cell of that row light red.
            if (!record.securityIssues.isEmpty())
                item->setBackground(QColor(0xff, 0xc8, 0xc8));
            examsTable->setItem(row, column, item);
        }
    }
    // Hidden, not removed: the selection lookups still need the id in column 0.
    examsTable->setColumnHidden(0, true);
    examsTable->resizeColumnsToContents();
}

void AdminView::updateExamDetails(const QJsonObject& details)
{
    const QString id = details.value(QStringLiteral("id")).toString();
    // A details reply for an exam not in the current list is ignored.
    const auto found = activeExams.constFind(id);
    if (found == activeExams.constEnd())
        return;
    // Without questions_total, the info label keeps its previous text.
    if (details.contains(QStringLiteral("questions_total"))) {
        // One call for all three: a title holding "%1" must not take the counts meant for the text.
        infoLabel->setText(
            tr("Examen: %1\nQuestions: %2/%3 répondues")
                .arg(found->qcmTitle, QString::number(details.value(QStringLiteral("questions_answered")).toInt(0)),
                    QString::number(details.value(QStringLiteral("questions_total")).toInt(0))));
    }
    // The remaining fields come from the stored record rather than this reply. The details tab is
    // then brought forward.
    displayExamDetails(*found);
    tabs->setCurrentWidget(detailsPage);
}

void AdminView::displayExamDetails(const ActiveExam& exam)
{
    titleLabel->setText(QStringLiteral("%1 (%2)").arg(exam.studentName, exam.studentEmail));
    remainingLabel->setText(tr("Temps restant: %1").arg(AdminExamRules::clockText(exam.remainingTime)));
    // A negative value means the exam has no time limit.
    const int progress = AdminExamRules::progressValue(exam.remainingTime, exam.timeLimit);
    // Without a limit there is nothing to measure: an empty bar rather than the previous exam's value.
    if (progress < 0)
        progressBar->reset();
    else
        progressBar->setValue(progress);

    showSecurityStatus(exam);

    // Copied: rebuilding the list below reports index changes that read the map again.
    const QList<QImage> photos = exam.photos;
    photoSelector->clear();
    if (photos.isEmpty()) {
        photoSelector->addItem(tr("Aucune photo disponible"));
        photoLabel->clear();
        photoLabel->setText(tr("Aucune photo disponible"));
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // Entries are numbered from 1, and all are labelled against the same current time. Entry 1 is
    // the newest photo, because updateSurveillancePhoto prepends.
    for (int k = 1; k <= photos.size(); ++k)
        photoSelector->addItem(AdminExamRules::photoEntryText(k, now));
    showPhoto(photos.first());
}

void AdminView::showSecurityStatus(const ActiveExam& exam)
{
    // Removes every item and deletes both its widget and the item, so each call starts from an
    // empty group. For spacer items the widget is null, and deleting null does nothing.
    while (QLayoutItem* item = securityLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Disabled security takes precedence: any stored issues are not listed in that case.
    if (!exam.securityEnabled) {
        securityLayout->addWidget(statusLabel(tr("⚠️ Sécurité désactivée pour cet examen"),
            QStringLiteral("color: orange; font-weight: bold;"), securityGroup));
        return;
    }
    if (exam.securityIssues.isEmpty()) {
        securityLayout->addWidget(statusLabel(tr("✅ Aucun problème de sécurité détecté"),
            QStringLiteral("color: green; font-weight: bold;"), securityGroup));
        return;
    }
    securityLayout->addWidget(statusLabel(tr("⚠️ Problèmes de sécurité détectés:"),
        QStringLiteral("color: red; font-weight: bold;"), securityGroup));
    for (const QString& issue : exam.securityIssues)
        securityLayout->addWidget(
            statusLabel(QStringLiteral("• ") + issue, QStringLiteral("color: red;"), securityGroup));
}

void AdminView::showPhoto(const QImage& photo)
{
    // Scaled once to the label's current size, keeping the aspect ratio. Resizing the label later
    // does not rescale the image.
    photoLabel->setPixmap(
        QPixmap::fromImage(photo).scaled(photoLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The index is the selector position, which matches the photo list order. The -1 sent when the
// selector clears, and the placeholder entry shown when there are no photos, both fall outside the
// list and are ignored.
void AdminView::onPhotoChosen(int index)
{
    const std::optional<QString> id = currentRowExamId();
    if (!id)
        return;
    const auto found = activeExams.constFind(*id);
    if (found == activeExams.constEnd() || index < 0 || index >= found->photos.size())
        return;
    showPhoto(found->photos.at(index));
}

void AdminView::updateSurveillancePhoto(const QString& examId, const QImage& photo)
{
    const auto found = activeExams.find(examId);
    if (found == activeExams.end())
        return;
    // Newest first. With kMaxPhotos already stored, one more photo pushes the oldest off the end.
    found->photos.prepend(photo);
    while (found->photos.size() > kMaxPhotos)
        found->photos.removeLast();
    // Redraws only when this exam is the table's current row. A photo for another exam is stored
    // without touching the details page.
    if (currentRowExamId() == std::optional<QString>(examId))
        displayExamDetails(*found);
}

void AdminView::showResult(bool success, const QString& title, const QString& message, bool refreshOnOk)
{
    // Single-button dialog: Info on success, Warning otherwise. With refreshOnOk, the list is
    // fetched again once the dialog closes, whatever the answer.
    auto* dialog = new ConfirmDialog(title, message, success ? ConfirmDialog::Info : ConfirmDialog::Warning, this);
    dialog->setConfirmText(tr("Ok"));
    dialog->setCancelHidden(true);
    if (refreshOnOk)
        dialog->setCallback([this](bool) { refreshExams(); });
    dialog->open();
}
