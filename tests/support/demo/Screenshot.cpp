// pellix-demo-screenshot: saves the whole X screen as a PNG, for the demo run under Xvfb.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "Usage : pellix-demo-screenshot FICHIER.png" << Qt::endl;
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        err << "Capture impossible : " << argv[1] << Qt::endl;
        return 1;
    }
    return 0;
}
