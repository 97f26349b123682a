#pragma once

#include <QString>

class QDialog;
class QFrame;
class QHBoxLayout;

// Pieces shared by the program's dialogs.
namespace DialogParts {

struct ActionsRow
{
    QFrame* frame = nullptr;
    QHBoxLayout* layout = nullptr;
};

// The "DialogActions" bar at the bottom of a dialog; the caller adds its buttons to the layout.
ActionsRow buildActionsRow(QDialog* dialog);

// A rich-text anchor to a page of the publisher's site; the label is escaped.
QString legalLink(const QString& colorName, const QString& path, const QString& label);

// "00-Licence-Pellix-Exam.txt" gives "Licence Pellix Exam": no ".txt", no leading number, spaces for "-".
QString licenceDisplayName(const QString& fileName);

} // namespace DialogParts
