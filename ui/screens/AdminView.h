#pragma once

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class NetworkManager;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimer;
class QVBoxLayout;

// A supervisor's screen of the running exams: the list refreshed every 30 s, the details of one
// exam with its surveillance photos and the actions on it, and the exam-policy settings. It talks
// to the server only through the server client's supervisor calls.
class AdminView : public QWidget
{
    Q_OBJECT

public:
    struct ActiveExam
    {
        QString id;
        QString studentName;
        QString studentEmail;
        QString qcmTitle;
        QDateTime startTime;
        int timeLimit = 0; // minutes
        int remainingTime = 0; // seconds
        QList<QImage> photos; // newest first
        bool securityEnabled = false;
        QStringList securityIssues;
    };

    static constexpr int kRefreshIntervalMs = 30000;
    static constexpr int kMaxPhotos = 10;

    explicit AdminView(NetworkManager* client, QWidget* parent = nullptr);

    // The exam policy as the page "Configuration" shows it, in the form the server receives.
    QJsonObject configObject() const;

signals:
    void logoutRequested();
    void messageToStudent(QString examId, QString message);
    void forceFinishExam(QString examId);

public slots:
    void refreshExams();
    void showExamDetails(const QString& examId);
    void onRefreshClicked();
    void onExamSelected();
    void onMessageClicked();
    void onForceFinishClicked();
    void onConfigChanged();
    void updateExamsList(const QJsonArray& exams);
    void updateExamDetails(const QJsonObject& details);
    void updateSurveillancePhoto(const QString& examId, const QImage& photo);

private:
    Q_DISABLE_COPY(AdminView)

    void setupUi();
    QWidget* buildExamsPage();
    QWidget* buildDetailsPage();
    QWidget* buildConfigPage();
    void connectClient();
    void displayExamDetails(const ActiveExam& exam);
    void showSecurityStatus(const ActiveExam& exam);
    void showPhoto(const QImage& photo);
    void onPhotoChosen(int index);
    QString selectedExamId() const;
    // The id in column 0 of the table's current row; none without a current row (an exam may
    // come without an id, so an empty text is an id like any other).
    std::optional<QString> currentRowExamId() const;
    void showResult(bool success, const QString& title, const QString& message, bool refreshOnOk);

    QPointer<NetworkManager> client;
    QTimer* refreshTimer = nullptr;
    QMap<QString, ActiveExam> activeExams;
    QTabWidget* tabs = nullptr;

    QWidget* examsPage = nullptr;
    QTableWidget* examsTable = nullptr;
    QPushButton* refreshButton = nullptr;

    QWidget* detailsPage = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* infoLabel = nullptr;
    QLabel* remainingLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QGroupBox* securityGroup = nullptr;
    QVBoxLayout* securityLayout = nullptr;
    QLabel* photoLabel = nullptr;
    QComboBox* photoSelector = nullptr;
    QGroupBox* actionsGroup = nullptr;
    QPushButton* messageButton = nullptr;
    QPushButton* forceFinishButton = nullptr;

    QWidget* configPage = nullptr;
    QGroupBox* securityConfigGroup = nullptr;
    QCheckBox* checkProcessesBox = nullptr;
    QCheckBox* fullscreenBox = nullptr;
    QCheckBox* hooksBox = nullptr;
    QGroupBox* surveillanceConfigGroup = nullptr;
    QCheckBox* photosBox = nullptr;
    QComboBox* photoIntervalBox = nullptr;
    QCheckBox* audioBox = nullptr;
    QGroupBox* timeConfigGroup = nullptr;
    QCheckBox* timeLimitBox = nullptr;
    QSpinBox* durationBox = nullptr;
    QPushButton* saveButton = nullptr;
};
