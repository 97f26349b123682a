#pragma once

#include <QFrame>
#include <QJsonObject>
#include <QString>

class QFont;
class QLabel;
class QPushButton;

// One QCM of the dashboard: difficulty and attempts pills, title, description, duration and
// question count, progress, and "Commencer" (or "Terminé" once completed).
class QcmCardWidget : public QFrame
{
    Q_OBJECT

public:
    explicit QcmCardWidget(const QJsonObject& qcm, QWidget* parent = nullptr);

signals:
    // By value: the receiver may run a modal dialog during which the card is deleted.
    void startRequested(QString qcmId, QString title);

private slots:
    void onStartClicked();

private:
    Q_DISABLE_COPY(QcmCardWidget)

    void buildUi();

    QJsonObject data;
    QLabel* titleLabel = nullptr;
    QPushButton* startButton = nullptr;
    QString qcmId;
    QString title;
};

// A pill label of the style sheet: plain text, centred, coloured by its tone.
QLabel* makePill(const QString& text, const QString& tone);
// A label cut to maxLines lines of the card's width; the full text goes to an escaped tool tip when
// it had to be wrapped or cut.
QLabel* makeElidedLabel(const QString& text, const QFont& font, int maxLines, const QString& objectName);
