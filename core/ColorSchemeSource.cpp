#include "ColorSchemeSource.h"

#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QGuiApplication>
#include <QStyleHints>
#else
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QThread>
#endif

namespace {
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrap(QVariant value)
{
    for (int depth = 0; depth < 3; ++depth) {
        if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            const auto arg = value.value<QDBusArgument>();
            QDBusVariant inner;
            arg >> inner;
            value = inner.variant();
        } else
            break;
    }
    return value;
}
#endif
} // namespace

ColorSchemeSource::ColorSchemeSource(QObject* parent)
    : QObject(parent)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    auto fromHints = [] {
        switch (QGuiApplication::styleHints()->colorScheme()) {
        case Qt::ColorScheme::Dark:
            return Scheme::Dark;
        case Qt::ColorScheme::Light:
            return Scheme::Light;
        default:
            return Scheme::Unknown;
        }
    };
    m_scheme = fromHints();
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
        [this, fromHints](Qt::ColorScheme) { setScheme(fromHints()); });
#else
    // Reaching the session bus takes a few milliseconds, and more without one (libdbus first tries
    // to launch a bus): it is done on a thread of its own while the first window is built. The
    // first window's own use of the bus then finds it made.
    m_busConnector = QThread::create([] { QDBusConnection::sessionBus(); });
    connect(m_busConnector, &QThread::finished, this, &ColorSchemeSource::watchPortal);
    m_busConnector->start();
#endif
}

ColorSchemeSource::~ColorSchemeSource()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // The bus is made by the thread's end at the latest: a source gone sooner waits for it.
    m_busConnector->wait();
    delete m_busConnector;
#endif
}

void ColorSchemeSource::watchPortal()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The slot's argument type must be known to the meta-type system before the match is made,
    // or the connection is refused without an error.
    qRegisterMetaType<QDBusVariant>();
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
        SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    queryPortal();
#endif
}

ColorSchemeSource::Scheme ColorSchemeSource::scheme() const
{
    return m_scheme;
}

QString ColorSchemeSource::themeVariantFor(Scheme scheme)
{
    return scheme == Scheme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
}

ColorSchemeSource::Scheme ColorSchemeSource::schemeFromPortalValue(const QVariant& value)
{
    bool ok = false;
    const uint v = value.toUInt(&ok);
    if (!ok)
        return Scheme::Unknown;
    if (v == 1)
        return Scheme::Dark;
    if (v == 2)
        return Scheme::Light;
    return Scheme::Unknown;
}

void ColorSchemeSource::setScheme(Scheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    emit schemeChanged(scheme);
}

void ColorSchemeSource::queryPortal()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // Asynchronous, so that a portal that is slow or absent never holds up start-up.
    QDBusMessage call
        = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        setScheme(schemeFromPortalValue(unwrap(reply.arguments().constFirst())));
    });
#endif
}

void ColorSchemeSource::onPortalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    if (nameSpace != kAppearance || key != kColorScheme)
        return;
    setScheme(schemeFromPortalValue(unwrap(value.variant())));
#else
    Q_UNUSED(nameSpace)
    Q_UNUSED(key)
    Q_UNUSED(value)
#endif
}
