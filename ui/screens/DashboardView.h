#pragma once

#include <QJsonArray>
#include <QPointer>
#include <QString>
#include <QWidget>

class NetworkManager;
class QLabel;
class QListWidget;
class QPushButton;

// A plain list of the candidate's assigned QCMs with a start button, kept beside the main window's
// dashboard of cards. It reports the candidate's choices through its two signals.
class DashboardView : public QWidget
{
    Q_OBJECT

public:
    explicit DashboardView(NetworkManager* client, QWidget* parent = nullptr);

signals:
    void startExamRequested(QString qcmId);
    void logoutRequested();

public slots:
    void onStartExamClicked();
    void onLogoutClicked();
    void updateAssignedQcms(const QJsonArray& qcms);

private:
    Q_DISABLE_COPY(DashboardView)

    void setupUi();

    QPointer<NetworkManager> client;
    QString userName;
    QLabel* welcomeLabel = nullptr;
    QLabel* infoLabel = nullptr;
    QListWidget* qcmList = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* logoutButton = nullptr;
};
