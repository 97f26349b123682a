/*
 * Small builders shared by the dialogs: the bottom action bar, a styled link to the publisher's
 * site and a readable name for a licence file.
 */
#include "DialogParts.h"

#include "PellixBuildSettings.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QRegularExpression>

namespace DialogParts {

ActionsRow buildActionsRow(QDialog* dialog)
{
    ActionsRow row;
    // The frame has the dialog as parent but is not placed in any layout, so the caller adds
    // row.frame itself.
    row.frame = new QFrame(dialog);
    row.frame->setObjectName(QStringLiteral("DialogActions"));
    row.layout = new QHBoxLayout(row.frame);
    row.layout->setContentsMargins(20, 12, 20, 12);
    row.layout->setSpacing(8);
    return row;
}

QString legalLink(const QString& colorName, const QString& path, const QString& label)
{
    // Only the label is escaped. The href is the site followed directly by path, so path supplies
    // its own separator.
    return QStringLiteral("<a style=\"color:%1; text-decoration:none\" href=\"%2%3\">%4</a>")
        .arg(colorName, PellixBuildSettings::publisherSite(), path, label.toHtmlEscaped());
}

QString licenceDisplayName(const QString& fileName)
{
    QString name = fileName;
    if (name.endsWith(QLatin1String(".txt")))
        name.chop(4);
    // A file named "03-Some-Lib.txt" gives "Some Lib". Only digits followed by a dash at the very
    // start are removed.
    static const QRegularExpression leadingNumber(QStringLiteral("^[0-9]+-"));
    name.remove(leadingNumber);
    name.replace(QLatin1Char('-'), QLatin1Char(' '));
    return name;
}

} // namespace DialogParts
