/*
 * Builds the supervisor screen as three tabs: exam list, details, and policy settings. Data
 * arrives through the client's signals connected in connectClient(). The list is asked for at once
 * and then on each timer tick. The page widgets are members, so later handlers can fill them. With
 * a null client nothing is connected, and the screen stays empty.
 */
#include "AdminView.h"

#include "NetworkManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

AdminView::AdminView(NetworkManager* client, QWidget* parent)
    : QWidget(parent)
    , client(client)
    , refreshTimer(new QTimer(this))
{
    // The timer is a child of the view, so it stops and goes with it.
    refreshTimer->setInterval(kRefreshIntervalMs);
    connect(refreshTimer, &QTimer::timeout, this, &AdminView::refreshExams);

    // The widgets must exist before any reply can reach the slots that fill them.
    setupUi();
    connectClient();

    refreshTimer->start();
    // Loads the list now, rather than after the first 30 s interval.
    refreshExams();
}

void AdminView::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    // The order of these calls sets the tab positions: list, details, configuration.
    tabs->addTab(buildExamsPage(), tr("Examens actifs"));
    tabs->addTab(buildDetailsPage(), tr("Détails"));
    tabs->addTab(buildConfigPage(), tr("Configuration"));
    layout->addWidget(tabs);
}

QWidget* AdminView::buildExamsPage()
{
    examsPage = new QWidget;
    auto* layout = new QVBoxLayout(examsPage);
    // Starts with no rows; five columns, and the exam id is in column 0.
    examsTable = new QTableWidget(0, 5, examsPage);
    examsTable->setHorizontalHeaderLabels(
        { tr("ID"), tr("Étudiant"), tr("Examen"), tr("Démarré à"), tr("Temps restant") });
    examsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    examsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at most, so a selection change names a single exam.
    examsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    examsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(examsTable);

    // fromTheme gives a null icon where the platform's theme has none; the text is still shown.
    refreshButton = new QPushButton(QIcon::fromTheme(QStringLiteral("view-refresh")), tr("Rafraîchir"), examsPage);
    layout->addWidget(refreshButton, 0, Qt::AlignRight);

    connect(refreshButton, &QPushButton::clicked, this, &AdminView::onRefreshClicked);
    connect(examsTable, &QTableWidget::itemSelectionChanged, this, &AdminView::onExamSelected);
    return examsPage;
}

QWidget* AdminView::buildDetailsPage()
{
    detailsPage = new QWidget;
    auto* layout = new QVBoxLayout(detailsPage);

    // Every text below that comes from the server is shown as it was typed, never read as markup.
    titleLabel = new QLabel(tr("Aucun examen sélectionné"), detailsPage);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    infoLabel = new QLabel(detailsPage);
    infoLabel->setTextFormat(Qt::PlainText);
    infoLabel->setWordWrap(true);
    remainingLabel = new QLabel(detailsPage);
    remainingLabel->setTextFormat(Qt::PlainText);
    progressBar = new QProgressBar(detailsPage);
    // The same 0 to 100 scale as AdminExamRules::progressValue.
    progressBar->setRange(0, 100);
    progressBar->setTextVisible(true);
    layout->addWidget(titleLabel);
    layout->addWidget(infoLabel);
    layout->addWidget(remainingLabel);
    layout->addWidget(progressBar);

    securityGroup = new QGroupBox(tr("Statut de sécurité"), detailsPage);
    // The layout is kept as a member so the security status can be filled into it later.
    securityLayout = new QVBoxLayout(securityGroup);
    layout->addWidget(securityGroup);

    auto* surveillance = new QGroupBox(tr("Surveillance"), detailsPage);
    auto* surveillanceLayout = new QVBoxLayout(surveillance);
    auto* photoArea = new QScrollArea(surveillance);
    photoArea->setWidgetResizable(true);
    // Created without a parent; setWidget makes it a child of the scroll area.
    photoLabel = new QLabel;
    photoLabel->setAlignment(Qt::AlignCenter);
    photoLabel->setMinimumSize(320, 240);
    // The photo is drawn at its own size, not stretched to the label.
    photoLabel->setScaledContents(false);
    photoLabel->setStyleSheet(QStringLiteral("background-color: #f0f0f0; border: 1px solid #ddd;"));
    photoArea->setWidget(photoLabel);
    photoSelector = new QComboBox(surveillance);
    // A placeholder item, added before the selector is connected below, so its index change
    // reaches no slot.
    photoSelector->addItem(tr("Aucune photo disponible"));
    surveillanceLayout->addWidget(photoArea);
    surveillanceLayout->addWidget(photoSelector);
    layout->addWidget(surveillance);

    actionsGroup = new QGroupBox(tr("Actions"), detailsPage);
    auto* actionsLayout = new QVBoxLayout(actionsGroup);
    messageButton = new QPushButton(tr("Envoyer un message"), actionsGroup);
    forceFinishButton = new QPushButton(tr("Forcer la fin de l'examen"), actionsGroup);
    forceFinishButton->setStyleSheet(QStringLiteral("QPushButton { background-color: #e74c3c; color: white; }"));
    actionsLayout->addWidget(messageButton);
    actionsLayout->addWidget(forceFinishButton);
    layout->addWidget(actionsGroup);

    connect(messageButton, &QPushButton::clicked, this, &AdminView::onMessageClicked);
    connect(forceFinishButton, &QPushButton::clicked, this, &AdminView::onForceFinishClicked);
    connect(photoSelector, &QComboBox::currentIndexChanged, this, &AdminView::onPhotoChosen);
    return detailsPage;
}

QWidget* AdminView::buildConfigPage()
{
    configPage = new QWidget;
    auto* layout = new QVBoxLayout(configPage);

    securityConfigGroup = new QGroupBox(tr("Sécurité"), configPage);
    auto* securityConfig = new QVBoxLayout(securityConfigGroup);
    checkProcessesBox = new QCheckBox(tr("Vérifier les processus interdits"), securityConfigGroup);
    fullscreenBox = new QCheckBox(tr("Forcer le mode plein écran"), securityConfigGroup);
    hooksBox = new QCheckBox(tr("Activer les protections système (Alt+Tab, etc.)"), securityConfigGroup);
    // All three are on by default, as in the defaults of AdminExamRules::PolicySettings.
    for (QCheckBox* box : { checkProcessesBox, fullscreenBox, hooksBox }) {
        box->setChecked(true);
        securityConfig->addWidget(box);
    }
    layout->addWidget(securityConfigGroup);

    surveillanceConfigGroup = new QGroupBox(tr("Surveillance"), configPage);
    auto* surveillanceConfig = new QVBoxLayout(surveillanceConfigGroup);
    photosBox = new QCheckBox(tr("Activer la prise de photos"), surveillanceConfigGroup);
    photosBox->setChecked(true);
    surveillanceConfig->addWidget(photosBox);
    auto* intervalRow = new QHBoxLayout;
    intervalRow->addWidget(new QLabel(tr("Intervalle entre les photos:"), surveillanceConfigGroup));
    photoIntervalBox = new QComboBox(surveillanceConfigGroup);
    // Each item's data holds the interval in seconds; the text is only for display.
    photoIntervalBox->addItem(tr("30 secondes"), 30);
    photoIntervalBox->addItem(tr("1 minute"), 60);
    photoIntervalBox->addItem(tr("2 minutes"), 120);
    photoIntervalBox->addItem(tr("5 minutes"), 300);
    // Index 1 is the 60 s item, matching PolicySettings' default interval.
    photoIntervalBox->setCurrentIndex(1);
    intervalRow->addWidget(photoIntervalBox);
    surveillanceConfig->addLayout(intervalRow);
    audioBox = new QCheckBox(tr("Activer l'enregistrement audio (expérimental)"), surveillanceConfigGroup);
    // Off by default, as enableRecording is in PolicySettings.
    audioBox->setChecked(false);
    surveillanceConfig->addWidget(audioBox);
    layout->addWidget(surveillanceConfigGroup);

    timeConfigGroup = new QGroupBox(tr("Temps"), configPage);
    auto* timeConfig = new QVBoxLayout(timeConfigGroup);
    timeLimitBox = new QCheckBox(tr("Activer la limite de temps"), timeConfigGroup);
    timeLimitBox->setChecked(true);
    timeConfig->addWidget(timeLimitBox);
    auto* durationRow = new QHBoxLayout;
    durationRow->addWidget(new QLabel(tr("Durée par défaut des examens:"), timeConfigGroup));
    durationBox = new QSpinBox(timeConfigGroup);
    // From 1 to 240 minutes; 60 matches the default time limit of PolicySettings.
    durationBox->setRange(1, 240);
    durationBox->setValue(60);
    durationBox->setSuffix(tr(" minutes"));
    durationRow->addWidget(durationBox);
    timeConfig->addLayout(durationRow);
    layout->addWidget(timeConfigGroup);

    saveButton = new QPushButton(tr("Enregistrer la configuration"), configPage);
    saveButton->setStyleSheet(QStringLiteral("QPushButton { background-color: #2ecc71; color: white; }"));
    layout->addWidget(saveButton, 0, Qt::AlignRight);
    layout->addStretch();

    // Only this button calls onConfigChanged; changing a box alone sends nothing.
    connect(saveButton, &QPushButton::clicked, this, &AdminView::onConfigChanged);
    return configPage;
}

void AdminView::connectClient()
{
    // Nothing to listen to without a client; the QPointer also becomes null if the client is
    // destroyed.
    if (!client)
        return;
    // The two data replies go straight to the slots that rebuild the list and the details page.
    connect(client, &NetworkManager::activeExamsReady, this, &AdminView::updateExamsList);
    connect(client, &NetworkManager::examDetailsReady, this, &AdminView::updateExamDetails);
    // A sent message never asks for a refresh.
    connect(client, &NetworkManager::messageToStudentSent, this, [this](bool success, const QString&) {
        showResult(success, success ? tr("Message envoyé") : tr("Erreur"),
            success ? tr("Le message a été envoyé avec succès à l'étudiant.")
                    : tr("Impossible d'envoyer le message à l'étudiant."),
            false);
    });
    // success is also passed as refreshOnOk, so only a successful finish asks for a refresh.
    connect(client, &NetworkManager::examFinished, this, [this](bool success, const QString&) {
        showResult(success, success ? tr("Examen terminé") : tr("Erreur"),
            success ? tr("L'examen a été terminé avec succès.") : tr("Impossible de terminer l'examen."), success);
    });
    // Saving the policy changes no exam, so no refresh is asked for.
    connect(client, &NetworkManager::adminConfigSaved, this, [this](bool success) {
        showResult(success, success ? tr("Configuration enregistrée") : tr("Erreur"),
            success ? tr("La configuration a été enregistrée avec succès.")
                    : tr("Impossible d'enregistrer la configuration."),
            false);
    });
}
