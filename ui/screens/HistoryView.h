#pragma once

#include <QJsonArray>
#include <QString>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTableWidget;
class QVBoxLayout;

// The page of past exams: a violet sidebar with the candidate's name and e-mail, and a table of the
// completed QCMs with their best score, percentage, time, status and attempts. It keeps its own
// inline style sheets instead of the shared theme.
class HistoryView : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryView(QWidget* parent = nullptr);

    void setUser(const QString& name, const QString& email);
    void setHistory(const QJsonArray& entries);

signals:
    void backToDashboard();

public slots:
    void onBackClicked();

private:
    Q_DISABLE_COPY(HistoryView)

    void setupUi();
    void setupSidebar();
    void setupContent();
    void populateTable(const QJsonArray& entries);

    QHBoxLayout* mainLayout = nullptr;
    QSplitter* splitter = nullptr;
    QFrame* sidebar = nullptr;
    QVBoxLayout* sidebarLayout = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* emailLabel = nullptr;
    QPushButton* examsButton = nullptr;
    QPushButton* historyButton = nullptr;
    QPushButton* logoutButton = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* contentWidget = nullptr;
    QVBoxLayout* contentLayout = nullptr;
    QHBoxLayout* headerLayout = nullptr;
    QLabel* titleLabel = nullptr;
    QPushButton* backButton = nullptr;
    QTableWidget* table = nullptr;
    QString userName;
    QString userEmail;
};
