/*
 * Lists the files in the ":/licenses" resource folder under readable names and shows the selected
 * file's text as plain text beside the list. Fermer accepts the dialog.
 */
#include "LicensesDialog.h"

#include "DialogParts.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
const QString kLicencesDir = QStringLiteral(":/licenses");
}

LicensesDialog::LicensesDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PellixDialog"));
    setWindowTitle(tr("Licence et composants tiers"));
    setModal(true);
    resize(860, 560);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* content = new QWidget(this);
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    m_list = new QListWidget(content);
    m_list->setObjectName(QStringLiteral("LicenseList"));
    m_list->setFixedWidth(220);
    m_browser = new QTextBrowser(content);
    m_browser->setOpenLinks(false);
    m_browser->setLineWrapMode(QTextEdit::WidgetWidth);
    layout->addWidget(m_list);
    layout->addWidget(m_browser, 1);
    outer->addWidget(content, 1);

    // Files come in name order, so a numeric prefix sets the list order while licenceDisplayName
    // hides it from view.
    const QStringList files = QDir(kLicencesDir).entryList(QDir::Files, QDir::Name);
    for (const QString& file : files) {
        auto* item = new QListWidgetItem(DialogParts::licenceDisplayName(file), m_list);
        // The item keeps the real file name, because the shown name no longer matches the file.
        item->setData(Qt::UserRole, file);
    }
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        if (current)
            showLicence(current->data(Qt::UserRole).toString());
    });
    // The connection above is made first, so selecting row 0 loads that file's text at once. An
    // empty folder leaves the browser blank.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);

    const DialogParts::ActionsRow actions = DialogParts::buildActionsRow(this);
    auto* close = new QPushButton(tr("Fermer"), actions.frame);
    close->setProperty("qstyle", QStringLiteral("primary"));
    close->setDefault(true);
    actions.layout->addStretch();
    actions.layout->addWidget(close);
    outer->addWidget(actions.frame);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void LicensesDialog::showLicence(const QString& fileName)
{
    QFile file(kLicencesDir + QLatin1Char('/') + fileName);
    // A file that cannot be opened leaves the previous text in the browser.
    if (!file.open(QIODevice::ReadOnly))
        return;
    // The file is read as UTF-8 and shown as plain text, so its contents are never taken for
    // markup.
    m_browser->setPlainText(QString::fromUtf8(file.readAll()));
}
