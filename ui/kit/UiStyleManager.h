#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QString>

// The application's look: the light and dark token tables, the one style sheet with its "@"
// placeholders filled in, the Nunito fonts, the application font and a palette to match.
class UiStyleManager : public QObject
{
    Q_OBJECT

public:
    static UiStyleManager* instance();

    static QHash<QString, QString> tokens(bool dark);

    // False, with a warning and nothing changed, when no style sheet can be read.
    bool applyTheme(const QString& variant);
    // The token's colour in the current variant; magenta for an unknown token, to make the mistake visible.
    QColor color(const QString& token) const;
    // "check", "cross", or three dots for any other kind, drawn at twice the size for sharp edges.
    QPixmap statusIcon(const QString& kind, const QString& colorToken, int size) const;
    QString variant() const;

signals:
    void themeApplied(QString variant);

private:
    explicit UiStyleManager(QObject* parent = nullptr);
    Q_DISABLE_COPY(UiStyleManager)

    void applyPalette();

    QString m_variant;
};
