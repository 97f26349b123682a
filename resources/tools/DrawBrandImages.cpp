// Draws the program's icons, logos, check mark and clear mark into the given resources folder. The
// images are committed; this program is only run again when the brand changes.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <cstdio>

namespace {

const QColor kAccentDeep(0x0a, 0x6a, 0xc9);
const QColor kAccentBright(0x2b, 0xa0, 0xe5);

QImage blank(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A rounded square in the accent gradient carrying a white check mark: the exam is passed.
void paintMark(QPainter& p, const QRectF& box)
{
    const qreal s = box.width();
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, kAccentBright);
    gradient.setColorAt(1, kAccentDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(box, s * 0.22, s * 0.22);

    QPen pen(Qt::white, s * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath check;
    check.moveTo(box.left() + 0.26 * s, box.top() + 0.53 * s);
    check.lineTo(box.left() + 0.43 * s, box.top() + 0.70 * s);
    check.lineTo(box.left() + 0.75 * s, box.top() + 0.32 * s);
    p.drawPath(check);
}

QImage icon(int size)
{
    QImage image = blank(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal inset = size * 0.04;
    paintMark(p, QRectF(inset, inset, size - 2 * inset, size - 2 * inset));
    return image;
}

// Cuts the canvas on the right so that the drawing keeps the same transparent margin on both sides:
// dialogs centre the image, and an uneven margin would push the drawing off centre.
QImage withEvenMargins(const QImage& image)
{
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = qMin(left, x);
            right = qMax(right, x);
        }
    }
    if (right < left)
        return image;
    return image.copy(0, 0, qMin(image.width(), right + 1 + left), image.height());
}

QImage logo(const QColor& textColor, const QString& family)
{
    const int width = 2050;
    const int height = 455;
    QImage image = blank(width, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal mark = height * 0.86;
    paintMark(p, QRectF((height - mark) / 2, (height - mark) / 2, mark, mark));
    QFont font(family);
    font.setPixelSize(int(height * 0.52));
    font.setBold(true);
    p.setFont(font);
    p.setPen(textColor);
    p.drawText(QRectF(height + 40, 0, width - height - 40, height), Qt::AlignVCenter | Qt::AlignLeft,
        QStringLiteral("Pellix Exam"));
    p.end();
    return withEvenMargins(image);
}

QImage checkMark(int size)
{
    QImage image = blank(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, size / 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath check;
    check.moveTo(0.2 * size, 0.53 * size);
    check.lineTo(0.42 * size, 0.74 * size);
    check.lineTo(0.8 * size, 0.3 * size);
    p.drawPath(check);
    return image;
}

// The clear button of the line edits: a dark grey disc with a white cross, as the widget
// library's own mark that the fields showed before they had one of their own.
QImage clearMark(int size)
{
    QImage image = blank(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    QLinearGradient gradient(QPointF(0, 1), QPointF(0, 15));
    gradient.setColorAt(0, QColor(0x2f, 0x2f, 0x2f));
    gradient.setColorAt(0.55, QColor(0x5a, 0x5a, 0x5a));
    gradient.setColorAt(1, QColor(0x49, 0x49, 0x49));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(QPointF(8, 8), 7, 7);
    p.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.1, 5.1), QPointF(10.9, 10.9));
    p.drawLine(QPointF(10.9, 5.1), QPointF(5.1, 10.9));
    return image;
}

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The logo as a dialog showed it when it scaled the large file itself: read back from its PNG
// and scaled smoothly from the premultiplied pixels a pixmap holds. Dialogs then load a file of
// the size they draw instead of decoding and scaling the large one each time they open.
QImage scaledLogo(const QByteArray& largePng, int width)
{
    const QImage large = QImage::fromData(largePng, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return large.scaledToWidth(width, Qt::SmoothTransformation);
}

// An ICO file whose images are stored as PNG, which every current reader accepts.
QByteArray ico(const QList<int>& sizes)
{
    QList<QByteArray> images;
    for (int size : sizes)
        images.append(png(icon(size)));
    QByteArray out;
    auto put16 = [&out](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    auto put32 = [&](quint32 v) { put16(quint16(v & 0xffff)), put16(quint16(v >> 16)); };
    put16(0);
    put16(1);
    put16(quint16(sizes.size()));
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        out.append(char(sizes.at(i) & 0xff)).append(char(sizes.at(i) & 0xff)).append('\0').append('\0');
        put16(1);
        put16(32);
        put32(quint32(images.at(i).size()));
        put32(offset);
        offset += quint32(images.at(i).size());
    }
    for (const QByteArray& image : images)
        out.append(image);
    return out;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const int fontId = QFontDatabase::addApplicationFont(QStringLiteral(PELLIX_FONTS_DIR "/Nunito_700Bold.ttf"));
    if (fontId < 0) {
        std::fprintf(stderr, "Nunito is missing: run scripts/setup\n");
        return 1;
    }
    const QString family = QFontDatabase::applicationFontFamilies(fontId).value(0);
    bool ok = true;
    // The window icon, one file per size that window managers and task bars ask for.
    for (int size : { 16, 32, 48, 64, 128 })
        ok = write(out.filePath(QStringLiteral("app/icon_%1.png").arg(size)), png(icon(size))) && ok;
    ok = write(out.filePath(QStringLiteral("app/icon.ico")), ico({ 48, 32, 16 })) && ok;
    const struct
    {
        const char* name;
        QColor text;
    } variants[] = { { "light", QColor(0x20, 0x20, 0x40) }, { "dark", QColor(0xec, 0xee, 0xf6) } };
    for (const auto& variant : variants) {
        const QString name = QString::fromLatin1(variant.name);
        const QByteArray large = png(logo(variant.text, family));
        ok = write(out.filePath(QStringLiteral("images/logo_%1.png").arg(name)), large) && ok;
        // The sign-in dialog draws the logo 170 pixels wide, at one or two device pixels per pixel.
        ok = write(out.filePath(QStringLiteral("images/logo_%1_170.png").arg(name)), png(scaledLogo(large, 170))) && ok;
        ok = write(out.filePath(QStringLiteral("images/logo_%1_170@2x.png").arg(name)), png(scaledLogo(large, 340)))
            && ok;
    }
    ok = write(out.filePath(QStringLiteral("icons/check.png")), png(checkMark(16))) && ok;
    ok = write(out.filePath(QStringLiteral("icons/check@2x.png")), png(checkMark(32))) && ok;
    ok = write(out.filePath(QStringLiteral("icons/clear.png")), png(clearMark(16))) && ok;
    ok = write(out.filePath(QStringLiteral("icons/clear@2x.png")), png(clearMark(32))) && ok;
    return ok ? 0 : 1;
}
