#pragma once

#include <QJsonObject>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The page that closes an attempt: score, share of correct answers as text and bar, number of
// correct answers, time spent, and the way back to the list of exams.
class ExamResultsView : public QWidget
{
    Q_OBJECT

public:
    explicit ExamResultsView(QWidget* parent = nullptr);

    // Each call overwrites every text, the bar and its tone.
    void displayResults(const QJsonObject& results);
    // Back to the state before any result, so that a new attempt never shows the previous score.
    void clearResults();

    // The bar's tone for an unrounded percentage.
    static QString toneFor(double percentage);

signals:
    void backToDashboard();

public slots:
    void onBackToDashboardClicked();

private:
    Q_DISABLE_COPY(ExamResultsView)

    void setTone(const QString& tone);

    QVBoxLayout* outerLayout = nullptr;
    QLabel* overlineLabel = nullptr;
    QLabel* scoreLabel = nullptr;
    QLabel* percentageLabel = nullptr;
    QLabel* answersLabel = nullptr;
    QLabel* timeLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* backButton = nullptr;
};
