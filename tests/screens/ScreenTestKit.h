#pragma once

// Finders and JSON readers shared by the screen tests (header only).
#include "ConfirmDialog.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>

// Runs the deletions a screen left for later (rows deleted from inside their own handlers).
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Whether a presence check holds its webcam and looks at its frames: its frame tick runs.
inline bool presenceTicking(const QObject* presence)
{
    const QList<QTimer*> timers = presence->findChildren<QTimer*>();
    return std::any_of(
        timers.cbegin(), timers.cend(), [](const QTimer* t) { return t->isActive() && t->interval() == 50; });
}

inline QJsonArray jsonArray(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).array();
}

inline QJsonObject jsonObject(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// The first button or label under `widget` whose text is exactly `text`, or null.
inline QPushButton* buttonWithText(const QWidget& widget, const QString& text)
{
    for (QPushButton* button : widget.findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

inline QLabel* labelWithText(const QWidget& widget, const QString& text)
{
    for (QLabel* label : widget.findChildren<QLabel*>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

// The confirmation or result dialog `view` has open, dialogs already closed flushed away first.
inline ConfirmDialog* openDialog(const QWidget& view)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (ConfirmDialog* dialog : view.findChildren<ConfirmDialog*>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// A dialog as "title: message".
inline QString describe(const ConfirmDialog* dialog)
{
    if (!dialog)
        return QStringLiteral("(none)");
    return dialog->findChild<QLabel*>(QStringLiteral("DialogTitle"))->text() + QStringLiteral(": ")
        + dialog->findChild<QLabel*>(QStringLiteral("DialogMessage"))->text();
}

// The window reads config.ini beside the program, as the real one does: point it at the fake
// exam server and, when given, the proctoring service.
inline bool writeClientConfig(const QString& serverUrl, const QString& proctoringUrl = {})
{
    QFile ini(QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini"));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text = "[Server]\nurl=" + serverUrl.toUtf8() + "\n";
    if (!proctoringUrl.isEmpty())
        text += "[Proctoring]\nbaseUrl=" + proctoringUrl.toUtf8() + "\n";
    return ini.write(text) == text.size();
}

inline void removeClientConfig()
{
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini"));
}
