/*
 * Shows the exam rules and the data-protection notice as HTML in a text browser, with two consent
 * boxes under it. noticeHtml builds the notice and stamps it with the time the dialog is built.
 * onTogglesChanged keeps "Commencer" enabled only while both boxes are ticked. onAcceptClicked
 * records the acceptance before it closes the dialog, so after exec() returns, isAccepted() tells
 * a start apart from a cancel or a closed window.
 */
#include "ExamDisclaimerDialog.h"

#include "DialogParts.h"

#include "PellixBuildSettings.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

QString ExamDisclaimerDialog::noticeHtml(const QString& timestamp)
{
    const QString site = PellixBuildSettings::publisherSite();
    const QString privacy = site + QStringLiteral("/legal/privacy");
    // When the site is given with a scheme, RemoveScheme leaves "//" in front of the host and
    // mid(2) drops it. The link text then shows only host and path, while the href keeps the full
    // address.
    const QString shownPrivacy = QUrl(privacy).toString(QUrl::RemoveScheme).mid(2);
    // Values inserted into the HTML are escaped, but the translated sentences around them go in as
    // written, so a translation can carry markup.
    const QString contact = PellixBuildSettings::publisherEmail().toHtmlEscaped();
    const QString list = QStringLiteral("<ul style=\"margin-left:-14px\">");
    const QString item = QStringLiteral("<li style=\"margin-bottom:6px\">");
    QString html;
    html += list;
    html += item + tr("La webcam reste allumée pendant toute la durée de l'examen.") + QStringLiteral("</li>");
    html += item
        + tr("Des captures d'écran et des images de la webcam sont prises à intervalles réguliers, à chacune de vos "
             "réponses et lors d'événements suspects (perte de focus, logiciel interdit, etc.).")
        + QStringLiteral("</li>");
    html += item
        + tr("Les données collectées (images, événements techniques, journaux) servent uniquement à garantir "
             "l'intégrité, la sécurité et l'équité de l'examen.")
        + QStringLiteral("</li>");
    html += item
        + tr("Les applications non autorisées, la consultation de ressources extérieures, la communication avec "
             "d'autres personnes et toute tentative de désactiver les contrôles sont interdites.")
        + QStringLiteral("</li>");
    html += item + tr("Toute tentative de contournement des contrôles peut entraîner l'invalidation de l'examen.")
        + QStringLiteral("</li></ul>");
    // The second section lists the data-protection facts, followed by the privacy link, the
    // consent sentence and the timestamp.
    html += QStringLiteral("<p><b>") + tr("Vos données") + QStringLiteral("</b></p>");
    html += list;
    html += item
        + tr("Responsable du traitement : %1, joignable à l'adresse %2.")
              .arg(PellixBuildSettings::publisherIdentity().toHtmlEscaped(), contact)
        + QStringLiteral("</li>");
    html += item
        + tr("Base légale : votre consentement, recueilli dans cette fenêtre avant chaque session surveillée. Vous "
             "pouvez refuser, mais l'examen surveillé ne peut alors pas avoir lieu.")
        + QStringLiteral("</li>");
    html += item
        + tr("Destinataire : l'organisateur de l'examen (recruteur, formateur ou établissement) qui vous l'a proposé.")
        + QStringLiteral("</li>");
    html += item
        + tr("Durée de conservation : les images et captures sont conservées 90 jours après la fin de la session, "
             "sauf litige en cours.")
        + QStringLiteral("</li>");
    // The contact was escaped once above and is inserted again here without further escaping.
    html += item
        + tr("Vos droits : accès, rectification, effacement, limitation et opposition, à exercer à l'adresse %1. "
             "Vous pouvez aussi adresser une réclamation à la CNIL (www.cnil.fr).")
              .arg(contact)
        + QStringLiteral("</li></ul>");
    // The href and the shown text are escaped on their own, since both are placed inside the
    // anchor's markup.
    html += QStringLiteral("<p>")
        + tr("Pour en savoir plus, consultez notre politique de confidentialité : %1.")
              .arg(QStringLiteral("<a href=\"%1\">%2</a>").arg(privacy.toHtmlEscaped(), shownPrivacy.toHtmlEscaped()))
        + QStringLiteral("</p>");
    html += QStringLiteral("<p>")
        + tr("En continuant, vous consentez à ce traitement et confirmez avoir lu les règles ci-dessus.")
        + QStringLiteral("</p>");
    html += QStringLiteral("<p><small>") + tr("Horodatage : %1").arg(timestamp.toHtmlEscaped())
        + QStringLiteral("</small></p>");
    return html;
}

ExamDisclaimerDialog::ExamDisclaimerDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PellixDialog"));
    setWindowTitle(tr("Conditions d'examen et consentement"));
    resize(620, 520);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(10);
    auto* title = new QLabel(tr("Charte d'intégrité et protection des données"), content);
    title->setObjectName(QStringLiteral("DialogTitle"));
    layout->addWidget(title);
    auto* intro = new QLabel(tr("Avant de commencer, lisez attentivement ce qui suit."), content);
    intro->setObjectName(QStringLiteral("DialogMessage"));
    layout->addWidget(intro);
    m_browser = new QTextBrowser(content);
    // Links in the notice open outside the dialog instead of replacing the notice in the browser.
    m_browser->setOpenExternalLinks(true);
    // The timestamp is local time in ISO 8601 form, taken when the dialog is built and not when
    // the candidate ticks the boxes.
    m_browser->setHtml(noticeHtml(QDateTime::currentDateTime().toString(Qt::ISODate)));
    layout->addWidget(m_browser, 1);
    layout->addSpacing(4);
    m_consentBox = new QCheckBox(tr("J'accepte le traitement de mes données aux fins indiquées"), content);
    m_rulesBox = new QCheckBox(tr("Je confirme avoir lu et compris les règles"), content);
    layout->addWidget(m_consentBox);
    layout->addWidget(m_rulesBox);
    outer->addWidget(content, 1);

    const DialogParts::ActionsRow row = DialogParts::buildActionsRow(this);
    QFrame* actions = row.frame;
    QHBoxLayout* actionsLayout = row.layout;
    actionsLayout->addStretch();
    auto* cancel = new QPushButton(tr("Annuler"), actions);
    m_startButton = new QPushButton(tr("Commencer"), actions);
    m_startButton->setProperty("qstyle", QStringLiteral("primary"));
    m_startButton->setDefault(true);
    // The button starts disabled, and onTogglesChanged is the only place that enables it.
    m_startButton->setEnabled(false);
    actionsLayout->addWidget(cancel);
    actionsLayout->addWidget(m_startButton);
    outer->addWidget(actions, 0);

    connect(m_consentBox, &QCheckBox::toggled, this, &ExamDisclaimerDialog::onTogglesChanged);
    connect(m_rulesBox, &QCheckBox::toggled, this, &ExamDisclaimerDialog::onTogglesChanged);
    connect(m_startButton, &QPushButton::clicked, this, &ExamDisclaimerDialog::onAcceptClicked);
    // Cancel rejects without touching m_accepted, so isAccepted() stays false.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool ExamDisclaimerDialog::isAccepted() const
{
    return m_accepted;
}

void ExamDisclaimerDialog::onAcceptClicked()
{
    // The flag is set before accept(), so it is already true when exec() returns.
    m_accepted = true;
    accept();
}

void ExamDisclaimerDialog::onTogglesChanged()
{
    // Unticking either box disables the button again.
    m_startButton->setEnabled(m_consentBox->isChecked() && m_rulesBox->isChecked());
}
