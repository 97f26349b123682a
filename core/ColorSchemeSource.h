#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <QDBusVariant>

class QThread;

// The desktop's colour scheme. With Qt 6.5 or later it is the style hints' own; with older Qt it
// is the XDG desktop portal's "org.freedesktop.appearance" "color-scheme" setting, followed
// through its change signal. Nothing answering means Unknown, which gives the light theme.
// The application palette is never consulted: the theme manager sets it itself.
class ColorSchemeSource : public QObject
{
    Q_OBJECT

public:
    enum class Scheme { Unknown, Light, Dark };
    Q_ENUM(Scheme)

    explicit ColorSchemeSource(QObject* parent = nullptr);
    ~ColorSchemeSource() override;

    Scheme scheme() const;

    // "dark" for Dark, "light" for every other scheme.
    static QString themeVariantFor(Scheme scheme);
    // The portal's value: 1 prefers dark, 2 prefers light, anything else has no preference.
    static Scheme schemeFromPortalValue(const QVariant& value);

signals:
    void schemeChanged(ColorSchemeSource::Scheme scheme);

private slots:
    void onPortalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    Q_DISABLE_COPY(ColorSchemeSource)

    void setScheme(Scheme scheme);
    void watchPortal();
    void queryPortal();

    Scheme m_scheme = Scheme::Unknown;
    QThread* m_busConnector = nullptr;
};
