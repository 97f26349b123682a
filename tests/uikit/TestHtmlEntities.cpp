/*
 * Checks decodeHtmlEntities, which replaces named, decimal and hexadecimal character references in
 * a single pass and leaves anything it cannot map untouched. It also checks plainTextToolTip,
 * whose output must be treated as rich text yet show exactly as typed. The decode rows cover
 * numeric references, the named list with its case rules, and malformed or unknown forms that are
 * kept verbatim.
 */
#include "HtmlEntities.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QTextDocument>
#include <QtTest>

class TestHtmlEntities : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("no ampersand") << "Bonjour"
                                      << "Bonjour";
        QTest::newRow("ampersand between words") << "Tom &amp; Jerry"
                                                 << "Tom & Jerry";
        QTest::newRow("angle brackets stay plain text") << "&lt;b&gt;gras&lt;/b&gt;"
                                                        << "<b>gras</b>";
        // One pass only: &amp;lt; becomes &lt; and is not decoded again.
        QTest::newRow("one pass only") << "&amp;lt;"
                                       << "&lt;";
        QTest::newRow("quote apostrophe nbsp") << "&quot;l&apos;été&nbsp;!" << QString::fromUtf8("\"l'été\u00a0!");
        // Decimal 233 and hex E9 are the same code point, so both rows expect the same text.
        QTest::newRow("decimal 233") << "caf&#233;" << QString::fromUtf8("café");
        QTest::newRow("hex E9") << "caf&#xE9;" << QString::fromUtf8("café");
        // A capital X also marks hex, and the expected text is given as UTF-8 bytes.
        QTest::newRow("hex capital X above BMP") << "&#X1F600;" << QString::fromUtf8("\xF0\x9F\x98\x80");
        // Zero, surrogate values and anything above the Unicode range are kept as written; 1114112
        // is 0x110000, one past the last code point.
        QTest::newRow("zero kept") << "&#0;"
                                   << "&#0;";
        QTest::newRow("surrogate kept") << "&#55296;"
                                        << "&#55296;";
        QTest::newRow("above unicode kept") << "&#1114112;"
                                            << "&#1114112;";
        QTest::newRow("hex FFFFFF kept") << "&#xFFFFFF;"
                                         << "&#xFFFFFF;";
        QTest::newRow("eight decimal digits kept") << "&#12345678;"
                                                   << "&#12345678;";
        QTest::newRow("accented name") << "Camille D&eacute;mo" << QString::fromUtf8("Camille Démo");
        QTest::newRow("capital accented name") << "&Eacute;lodie" << QString::fromUtf8("Élodie");
        QTest::newRow("names side by side") << "&agrave;&ccedil;&ocirc;" << QString::fromUtf8("àçô");
        QTest::newRow("name with digits") << "&frac12;&sup2;" << QString::fromUtf8("½²");
        // Names match case-sensitively: the upper-case spelling of eacute is not in the list,
        // while AMP and LT are.
        QTest::newRow("upper-case form of a name kept") << "&EACUTE;"
                                                        << "&EACUTE;";
        // The list holds a few upper-case names of its own.
        QTest::newRow("upper-case name of the list") << "&AMP;&LT;"
                                                     << "&<";
        // A reference needs its closing semicolon; without one the text stays as typed, as with
        // R&D.
        QTest::newRow("name without semicolon kept") << "D&eacute mo"
                                                     << "D&eacute mo";
        QTest::newRow("one pass over a name") << "&amp;eacute;"
                                              << "&eacute;";
        // Some names decode to two code points, and the longest name must still be matched whole.
        QTest::newRow("name of two code points") << "&NotEqualTilde;" << QString::fromUtf8("\u2242\u0338");
        QTest::newRow("name outside the BMP") << "&Afr;" << QString::fromUtf8("\xF0\x9D\x94\x84");
        QTest::newRow("first and last names of the list") << "&AElig;&zwnj;" << QString::fromUtf8("Æ\u200C");
        QTest::newRow("longest name") << "&CounterClockwiseContourIntegral;" << QString::fromUtf8("\u2233");
        QTest::newRow("unknown name kept") << "&pellix;"
                                           << "&pellix;";
        // Only an exact match counts, so a known name shortened or lengthened by one letter is
        // kept.
        QTest::newRow("known name cut short kept") << "&eacut;"
                                                   << "&eacut;";
        QTest::newRow("known name made longer kept") << "&eacutex;"
                                                     << "&eacutex;";
        QTest::newRow("no semicolon kept") << "&amp tout"
                                           << "&amp tout";
        QTest::newRow("abbreviation unchanged") << "R&D"
                                                << "R&D";
        QTest::newRow("mixed with text around") << "a&#65;b&gt;c"
                                                << "aAb>c";
    }

    void decode()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(decodeHtmlEntities(input), expected);
    }

    void toolTipShowsTextAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("markup") << "<b>Nom</b> & <i>co</i>";
        QTest::newRow("plain") << "Examen final";
        QTest::newRow("entity text") << "&lt;";
    }

    void toolTipShowsTextAsTyped()
    {
        QFETCH(QString, text);
        const QString tip = plainTextToolTip(text);
        // mightBeRichText must be true so a tooltip renders the text as HTML, and parsing the tip
        // back must give the original, so markup characters including & have to be escaped.
        QVERIFY(Qt::mightBeRichText(tip));
        QTextDocument doc;
        doc.setHtml(tip);
        QCOMPARE(doc.toPlainText(), text);
    }
};

PELLIX_TEST_MAIN(TestHtmlEntities)
#include "TestHtmlEntities.moc"
