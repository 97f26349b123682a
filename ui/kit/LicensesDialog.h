#pragma once

#include <QDialog>

class QListWidget;
class QTextBrowser;

// The licence texts of the bundle, listed by name on the left, the selected one on the right.
class LicensesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LicensesDialog(QWidget* parent = nullptr);

private:
    Q_DISABLE_COPY(LicensesDialog)

    void showLicence(const QString& fileName);

    QListWidget* m_list = nullptr;
    QTextBrowser* m_browser = nullptr;
};
