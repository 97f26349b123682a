// pellix-demo-server: the fake exam server and the fake proctoring service on 127.0.0.1, for the
// demo and for running the client by hand. Prints every request it receives; the proctoring
// service checks every signature with the key handed out at sign-in and prints its refusals.
#include "FakeExamServer.h"
#include "FakeProctoringService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pellix-demo-server"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serveur d'examen de démonstration (127.0.0.1 uniquement)"));
    parser.addHelpOption();
    // 8765 unless given. The help text states that 0 asks for a free port.
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("Port d'écoute (8765 par défaut ; 0 : un port libre)."), QStringLiteral("port"),
        QStringLiteral("8765"));
    const QCommandLineOption quietOption(
        QStringLiteral("quiet"), QStringLiteral("N'affiche pas les corps des requêtes."));
    const QCommandLineOption versionOption(QStringLiteral("version-status"),
        QStringLiteral("Statut renvoyé par app/version : supported, deprecated ou obsolete (supported par défaut)."),
        QStringLiteral("statut"), QStringLiteral("supported"));
    const QCommandLineOption downloadOption(QStringLiteral("download-url"),
        QStringLiteral("Lien de téléchargement renvoyé par app/version."), QStringLiteral("url"));
    parser.addOption(portOption);
    parser.addOption(quietOption);
    parser.addOption(versionOption);
    parser.addOption(downloadOption);
    parser.process(app);

    bool ok = false;
    // toUInt rejects non-numbers. The 65535 bound is needed because the later cast to quint16
    // would wrap, so 70000 would otherwise become port 4464.
    const uint port = parser.value(portOption).toUInt(&ok);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!ok || port > 65535) {
        err << "Port invalide : " << parser.value(portOption) << Qt::endl;
        return 2;
    }

    FakeExamServer server;
    // Run by hand, the demo forbids the real programs, as the exam server does.
    server.forbiddenProcesses() = FakeExamServer::sampleForbiddenProcesses(QString());
    FakeProctoringService proctoring;
    // The proctoring service gets the key the exam server hands out, so signatures made with it
    // can be checked.
    proctoring.setSigningKey(server.proctoringKey().toUtf8());
    proctoring.setVerbose(true);
    // Mounted on the exam server's own HTTP server, so proctoring shares its origin; the startup
    // text builds its paths from server().origin().
    proctoring.mount(server.server());
    // Listening starts only after mounting, so the proctoring routes exist before the first
    // request arrives.
    if (!server.listen(static_cast<quint16>(port))) {
        err << "Impossible d'écouter sur 127.0.0.1:" << port << Qt::endl;
        return 1;
    }
    const QString versionStatus = parser.value(versionOption);
    // The status "supported" gets an empty message, and any other status gets the new-version
    // notice. The download URL is empty unless the option is given.
    server.setVersionStatus(versionStatus,
        versionStatus == QLatin1String("supported")
            ? QString()
            : QStringLiteral("Une nouvelle version du client d'examen est disponible."),
        parser.value(downloadOption));
    const bool quiet = parser.isSet(quietOption);
    // Prints each request with its decoded query. Bodies are printed unless --quiet is set:
    // indented when they parse as JSON, raw otherwise.
    QObject::connect(&server.server(), &LoopbackHttpServer::requestReceived, &app,
        [&out, quiet](const LoopbackHttpServer::Request& r) {
            out << "<- " << r.method << ' ' << r.path;
            if (!r.query.isEmpty())
                out << '?' << r.query.toString(QUrl::FullyDecoded);
            out << Qt::endl;
            if (!quiet && !r.body.isEmpty()) {
                const QJsonDocument doc = QJsonDocument::fromJson(r.body);
                out << (doc.isNull() ? r.body : doc.toJson(QJsonDocument::Indented)) << Qt::endl;
            }
        });
    // handled supplies a text for each answered request, printed after the arrow.
    QObject::connect(
        &server, &FakeExamServer::handled, &app, [&out](const QString& s) { out << "-> " << s << Qt::endl; });

    out << "Serveur d'examen de démonstration : " << server.baseUrl() << Qt::endl
        << "Compte : " << FakeExamServer::demoEmail() << " / " << FakeExamServer::demoPassword() << Qt::endl
        << "Surveillance : " << server.server().origin() << "/proctoring/events et /proctoring/upload" << Qt::endl;
    // Runs until the process is stopped; there is no exit path of its own.
    return app.exec();
}
