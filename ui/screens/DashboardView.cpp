/*
 * A list-based dashboard. setupUi builds it, and updateAssignedQcms refills it from
 * assignedQcmsReady. Each item's Qt::UserRole holds the QCM id as text, as read by qcmIdOf. The
 * start and logout buttons each ask for confirmation through a ConfirmDialog before emitting
 * startExamRequested with the selected id, or logoutRequested. The start button is enabled exactly
 * when an item is current.
 */
#include "DashboardView.h"

#include "ConfirmDialog.h"
#include "NetworkManager.h"
#include "QcmLists.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* styledLabel(const QString& text, const char* style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QLatin1String(style));
    return label;
}

// A QCM id travels as a text or as a whole number; anything else names no QCM.
QString idTextOf(const QJsonValue& id)
{
    if (id.isString())
        return id.toString();
    // A number goes through QcmLists::wholeInt, so 12 becomes "12". A value for which it gives no
    // number falls through to the empty text.
    if (const std::optional<int> number = QcmLists::wholeInt(id))
        return QString::number(*number);
    return QString();
}

// The server client's list names the QCM "id", not "qcm_id": without this every start request
// would carry an empty id. "qcm_id" still wins where a list carries one.
QString qcmIdOf(const QJsonObject& qcm)
{
    const QJsonValue named = qcm.value(QStringLiteral("qcm_id"));
    // A "qcm_id" that is null counts as absent, so the list's "id" is used, just as when the key
    // is missing.
    if (!named.isUndefined() && !named.isNull())
        return idTextOf(named);
    return idTextOf(qcm.value(QStringLiteral("id")));
}

} // namespace

DashboardView::DashboardView(NetworkManager* client, QWidget* parent)
    : QWidget(parent)
    , client(client)
{
    setupUi();

    connect(logoutButton, &QPushButton::clicked, this, &DashboardView::onLogoutClicked);
    connect(startButton, &QPushButton::clicked, this, &DashboardView::onStartExamClicked);
    connect(qcmList, &QListWidget::itemSelectionChanged, this,
        [this] { startButton->setEnabled(qcmList->currentItem() != nullptr); });
    // Without a client the view still works, but nothing fills the list or updates the greeting.
    if (client) {
        connect(client, &NetworkManager::assignedQcmsReady, this, &DashboardView::updateAssignedQcms);
        connect(client, &NetworkManager::userDataReady, this,
            [this](int) { welcomeLabel->setText(tr("Bienvenue, %1").arg(userName)); });
    }
}

void DashboardView::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(40, 40, 40, 40);

    auto* header = new QHBoxLayout;
    header->addWidget(styledLabel(tr("Pellix Exam"), "font-size: 28px; font-weight: bold; color: #2c3e50;", this));
    header->addStretch();
    logoutButton = new QPushButton(tr("Déconnexion"), this);
    logoutButton->setStyleSheet(QStringLiteral("QPushButton { background-color: #e74c3c; color: white; border: none; "
                                               "border-radius: 5px; padding: 8px 15px; } "
                                               "QPushButton:hover { background-color: #c0392b; }"));
    header->addWidget(logoutButton);
    layout->addLayout(header);

    // The greeting carries the user's name: never read as markup.
    welcomeLabel
        = styledLabel(tr("Bienvenue, utilisateur"), "font-size: 20px; color: #34495e; margin-bottom: 10px;", this);
    welcomeLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(welcomeLabel);

    infoLabel = styledLabel(tr("Voici les QCM qui vous ont été assignés. Sélectionnez un QCM et cliquez sur "
                               "\"Commencer\" pour démarrer l'examen."),
        "font-size: 16px; color: #7f8c8d; margin-bottom: 20px;", this);
    infoLabel->setWordWrap(true);
    layout->addWidget(infoLabel);

    layout->addWidget(
        styledLabel(tr("QCM assignés"), "font-size: 18px; font-weight: bold; color: #2c3e50; margin-top: 20px;", this));

    qcmList = new QListWidget(this);
    qcmList->setMinimumHeight(200);
    qcmList->setStyleSheet(QStringLiteral(
        "QListWidget { border: 1px solid #bdc3c7; border-radius: 5px; padding: 10px; background-color: white; } "
        "QListWidget::item { padding: 10px; border-bottom: 1px solid #ecf0f1; } "
        "QListWidget::item:selected { background-color: #3498db; color: white; }"));
    layout->addWidget(qcmList);

    startButton = new QPushButton(tr("Commencer l'examen"), this);
    // Disabled until an item becomes current, so a click normally always has a selection.
    startButton->setEnabled(false);
    startButton->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #2ecc71; color: white; border: none; border-radius: 5px; "
                       "padding: 12px 20px; font-size: 16px; } QPushButton:hover { background-color: #27ae60; } "
                       "QPushButton:disabled { background-color: #95a5a6; }"));
    layout->addWidget(startButton, 0, Qt::AlignCenter);

    layout->addStretch();

    layout->addWidget(styledLabel(tr("© Pellix. Tous droits réservés. Usage réservé à la passation d'évaluations."),
        "font-size: 12px; color: #95a5a6; margin-top: 20px;", this));
}

void DashboardView::onStartExamClicked()
{
    QListWidgetItem* current = qcmList->currentItem();
    // The warning has no callback, so both of its buttons simply close it.
    if (!current) {
        auto* dialog = new ConfirmDialog(tr("Sélection requise"),
            tr("Veuillez sélectionner un QCM pour commencer l'examen."), ConfirmDialog::Warning, this);
        dialog->setConfirmText(tr("OK"));
        dialog->setCancelText(tr("Fermer"));
        dialog->show();
        return;
    }
    // The id comes from the text stored by updateAssignedQcms; an id that qcmIdOf could not read
    // arrives here as an empty string.
    const QString qcmId = current->data(Qt::UserRole).toString();
    auto* dialog = new ConfirmDialog(tr("Commencer l'examen"),
        tr("Êtes-vous prêt à commencer l'examen ? Assurez-vous d'avoir suffisamment de temps."), ConfirmDialog::Default,
        this);
    dialog->setConfirmText(tr("Commencer"));
    dialog->setCancelText(tr("Annuler"));
    // qcmId is captured by value because the dialog answers after this method has returned.
    dialog->setCallback([this, qcmId](bool confirmed) {
        if (confirmed)
            emit startExamRequested(qcmId);
    });
    dialog->show();
}

void DashboardView::onLogoutClicked()
{
    auto* dialog = new ConfirmDialog(
        tr("Déconnexion"), tr("Êtes-vous sûr de vouloir vous déconnecter ?"), ConfirmDialog::Danger, this);
    dialog->setConfirmText(tr("Déconnexion"));
    dialog->setCancelText(tr("Annuler"));
    dialog->setCallback([this](bool confirmed) {
        if (confirmed)
            emit logoutRequested();
    });
    dialog->show();
}

void DashboardView::updateAssignedQcms(const QJsonArray& qcms)
{
    // Clearing first means that every refill replaces the list, along with its current item.
    qcmList->clear();
    if (qcms.isEmpty()) {
        // The placeholder is disabled so it cannot be selected and so cannot turn the start button
        // on.
        auto* empty = new QListWidgetItem(tr("Aucun QCM assigné pour le moment"), qcmList);
        empty->setFlags(empty->flags() & ~Qt::ItemIsEnabled);
        startButton->setEnabled(false);
        return;
    }
    for (const QJsonValue& value : qcms) {
        const QJsonObject qcm = value.toObject();
        const QString title = qcm.value(QStringLiteral("title")).toString();
        const QString status = qcm.value(QStringLiteral("status")).toString();
        // Worked text: title "Math" with status "pending" shows "Math (Statut: pending)"; without
        // a status, only "Math" is shown.
        QString text = title;
        if (!status.isEmpty())
            text += QStringLiteral(" (%1 %2)").arg(tr("Statut:"), status);
        auto* item = new QListWidgetItem(text);
        item->setData(Qt::UserRole, qcmIdOf(qcm));
        // Finished QCMs, with status "completed" or "terminé", stay listed but disabled and
        // greyed, so they cannot be started again from here.
        if (status == QLatin1String("completed") || status == QStringLiteral("terminé")) {
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            item->setForeground(QColor(0x95, 0xa5, 0xa6));
        }
        qcmList->addItem(item);
    }
    // Clearing the list reports no selection change: the button follows the refilled list here.
    startButton->setEnabled(qcmList->currentItem() != nullptr);
}
