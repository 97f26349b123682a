/*
 * Builds a modal About dialog of fixed width 460. It has a content column (theme-dependent logo,
 * title, version and publisher lines, rights notice, legal links, contact) above an actions row
 * built by DialogParts. Secondary labels are made by roleLabel, which tags them with a "role"
 * property. Close is the default button and takes the focus; the licences button opens a nested
 * modal dialog.
 */
#include "AboutDialog.h"

#include "DialogParts.h"
#include "LicensesDialog.h"
#include "PellixBuildSettings.h"
#include "UiStyleManager.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The label is owned by parent, and the role is stored as a QString dynamic property.
QLabel* roleLabel(const QString& text, const char* role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QString::fromLatin1(role));
    return label;
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PellixDialog"));
    setWindowTitle(tr("À propos de Pellix Exam"));
    setModal(true);
    setFixedWidth(460);

    auto* outer = new QVBoxLayout(this);
    // No margins or spacing here, so the content block and the actions frame sit flush; padding
    // comes from the inner layout.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(28, 26, 28, 22);
    layout->setSpacing(6);

    UiStyleManager* theme = UiStyleManager::instance();
    auto* logo = new QLabel(content);
    logo->setObjectName(QStringLiteral("AboutLogo"));
    // Only the variant "dark" picks the dark image; any other variant gets the light one.
    const QString logoPath = theme->variant() == QLatin1String("dark") ? QStringLiteral(":/images/logo_dark.png")
                                                                       : QStringLiteral(":/images/logo_light.png");
    const QPixmap source(logoPath);
    // If the resource does not load, the logo label stays empty.
    if (!source.isNull()) {
        const qreal ratio = devicePixelRatioF();
        // Scaling to 140 times the ratio and then tagging the pixmap with that ratio keeps it 140
        // logical pixels wide but sharp; at ratio 2 the bitmap is 280 pixels wide.
        QPixmap scaled = source.scaledToWidth(int(ratio * 140), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        logo->setPixmap(scaled);
    }
    layout->addWidget(logo);
    layout->addSpacing(10);

    auto* title = new QLabel(tr("Pellix Exam"), content);
    title->setObjectName(QStringLiteral("DialogTitle"));
    layout->addWidget(title);

    auto* version
        = roleLabel(tr("Version %1 pour %2").arg(PellixBuildSettings::applicationVersion(), QStringLiteral("Linux")),
            "muted", content);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(version);
    layout->addSpacing(12);

    auto* publisher = roleLabel(tr("Édité par %1.").arg(PellixBuildSettings::publisherIdentity()), "muted", content);
    publisher->setWordWrap(true);
    layout->addWidget(publisher);
    layout->addSpacing(4);

    auto* rights = roleLabel(tr("© Pellix. Tous droits réservés. Logiciel concédé sous licence pour la seule "
                                "passation d'évaluations : toute copie, modification ou redistribution est interdite."),
        "caption", content);
    rights->setWordWrap(true);
    layout->addWidget(rights);
    layout->addSpacing(6);

    // QColor::name gives the accent colour in #rrggbb form for the link markup.
    const QString linkColor = theme->color(QStringLiteral("accentText")).name();
    const QString separator = QStringLiteral(" &nbsp;·&nbsp; ");
    const QStringList links = {
        DialogParts::legalLink(linkColor, QStringLiteral("/legal/cgu"), tr("Conditions d'utilisation")),
        DialogParts::legalLink(linkColor, QStringLiteral("/legal/privacy"), tr("Confidentialité")),
        DialogParts::legalLink(linkColor, QStringLiteral("/legal/mentions"), tr("Mentions légales")),
    };
    auto* linksLabel = new QLabel(links.join(separator), content);
    linksLabel->setObjectName(QStringLiteral("AboutLinks"));
    // Rich text is needed for the anchors, and with external links on, a click opens the URL
    // through QDesktopServices.
    linksLabel->setTextFormat(Qt::RichText);
    linksLabel->setOpenExternalLinks(true);
    linksLabel->setWordWrap(true);
    layout->addWidget(linksLabel);

    auto* contact = roleLabel(tr("Contact : %1").arg(PellixBuildSettings::publisherEmail()), "caption", content);
    // Plain text keeps the configured address from being read as markup, unlike the links label.
    contact->setTextFormat(Qt::PlainText);
    contact->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(contact);

    outer->addWidget(content);

    const DialogParts::ActionsRow actions = DialogParts::buildActionsRow(this);
    auto* licences = new QPushButton(tr("Licence et composants tiers"), actions.frame);
    auto* close = new QPushButton(tr("Fermer"), actions.frame);
    close->setProperty("qstyle", QStringLiteral("primary"));
    close->setDefault(true);
    actions.layout->addWidget(licences);
    actions.layout->addStretch();
    actions.layout->addWidget(close);
    outer->addWidget(actions.frame);

    // The first button in the tab order would take the focus, and with it Enter, which must close.
    close->setFocus();

    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The licences dialog is a local whose exec blocks until it closes, so it is destroyed after
    // each click.
    connect(licences, &QPushButton::clicked, this, [this] {
        LicensesDialog dialog(this);
        dialog.exec();
    });
}
