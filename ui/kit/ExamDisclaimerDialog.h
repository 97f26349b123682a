#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QTextBrowser;

// The integrity charter and data-protection notice of a supervised exam, with the two consents
// that must both be given before "Commencer" can be pressed. The caller runs it with exec().
class ExamDisclaimerDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ExamDisclaimerDialog(QWidget* parent = nullptr);

    bool isAccepted() const;

    // The notice, with the moment it is shown to the candidate.
    static QString noticeHtml(const QString& timestamp);

private slots:
    void onAcceptClicked();
    void onTogglesChanged();

private:
    Q_DISABLE_COPY(ExamDisclaimerDialog)

    QTextBrowser* m_browser = nullptr;
    QCheckBox* m_consentBox = nullptr;
    QCheckBox* m_rulesBox = nullptr;
    QPushButton* m_startButton = nullptr;
    bool m_accepted = false;
};
