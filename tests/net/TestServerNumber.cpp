/*
 * Checks the three ServerNumber readers against JSON values taken from parsed text, so each case
 * is the value a reply would really hold. whole accepts a JSON number only when it is whole and
 * fits in qint64, and a JSON string only in a strict decimal-integer form with an optional minus
 * and surrounding spaces. wholeInt adds the int range, and decimal accepts numbers and
 * point-decimal strings. Each data table feeds its matching slot, which checks whether the
 * optional holds a value and, when it does, what that value is.
 */
#include "ServerNumber.h"
#include "TestEnvironment.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <limits>

namespace {

// Values as they arrive: parsed from the reply's JSON text, not built in code.
QJsonValue parsed(const QByteArray& json)
{
    // Wrapping the text in brackets lets a bare scalar such as 30, null or a quoted string parse
    // as the first element of an array, so the reader sees exactly what fromJson made of it.
    return QJsonDocument::fromJson("[" + json + "]").array().at(0);
}

} // namespace

class TestServerNumber : public QObject
{
    Q_OBJECT

private slots:
    void whole_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("found");
        QTest::addColumn<qint64>("value");
        QTest::newRow("number") << QByteArray("30") << true << qint64(30);
        QTest::newRow("negative number") << QByteArray("-4") << true << qint64(-4);
        // A number with a zero fraction counts as whole, while the same digits as text are
        // refused: strings must be plain integers.
        QTest::newRow("number with a zero fraction") << QByteArray("30.0") << true << qint64(30);
        QTest::newRow("number with a fraction") << QByteArray("12.5") << false << qint64(0);
        // This value is within qint64 range. 1e30 below is not, so that number is refused rather
        // than clamped.
        QTest::newRow("64-bit number") << QByteArray("9000000000000000000") << true << qint64(9000000000000000000LL);
        QTest::newRow("number past 64 bits") << QByteArray("1e30") << false << qint64(0);
        QTest::newRow("text") << QByteArray(R"("30")") << true << qint64(30);
        QTest::newRow("negative text") << QByteArray(R"("-3")") << true << qint64(-3);
        // Text may carry leading zeros ("007" reads as 7) and surrounding spaces. The rows below
        // refuse a plus sign, an exponent, a hex prefix and an inner space.
        QTest::newRow("text with leading zeros") << QByteArray(R"("007")") << true << qint64(7);
        QTest::newRow("text with spaces around") << QByteArray(R"(" 45 ")") << true << qint64(45);
        // The lowest qint64 is accepted as text, while the next row, one past the highest, must
        // fail instead of wrapping.
        QTest::newRow("64-bit text") << QByteArray(R"("-9223372036854775808")") << true
                                     << std::numeric_limits<qint64>::min();
        QTest::newRow("text past 64 bits") << QByteArray(R"("9223372036854775808")") << false << qint64(0);
        QTest::newRow("text with a fraction") << QByteArray(R"("12.5")") << false << qint64(0);
        QTest::newRow("text with a zero fraction") << QByteArray(R"("30.0")") << false << qint64(0);
        QTest::newRow("text with a plus") << QByteArray(R"("+30")") << false << qint64(0);
        QTest::newRow("text with an exponent") << QByteArray(R"("1e3")") << false << qint64(0);
        QTest::newRow("hexadecimal text") << QByteArray(R"("0x1e")") << false << qint64(0);
        QTest::newRow("words") << QByteArray(R"("30 minutes")") << false << qint64(0);
        QTest::newRow("spaces inside") << QByteArray(R"("3 0")") << false << qint64(0);
        QTest::newRow("minus alone") << QByteArray(R"("-")") << false << qint64(0);
        QTest::newRow("empty text") << QByteArray(R"("")") << false << qint64(0);
        // Only ASCII digits count; digits from other scripts are refused.
        QTest::newRow("full-width digits") << QByteArray(R"("３０")") << false << qint64(0);
        // Any JSON type other than number or string yields nothing.
        QTest::newRow("true") << QByteArray("true") << false << qint64(0);
        QTest::newRow("null") << QByteArray("null") << false << qint64(0);
        QTest::newRow("array") << QByteArray("[30]") << false << qint64(0);
        QTest::newRow("object") << QByteArray(R"({"value":30})") << false << qint64(0);
    }

    void whole()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, found);
        QFETCH(qint64, value);
        const std::optional<qint64> read = ServerNumber::whole(parsed(json));
        QCOMPARE(read.has_value(), found);
        // Rows with found false carry 0 in value, which is never compared.
        if (found)
            QCOMPARE(*read, value);
    }

    void missingKeyIsNoNumber()
    {
        // QJsonObject::value on a missing key returns an undefined QJsonValue, and every reader
        // must map that to an empty optional rather than to zero.
        const QJsonObject empty;
        QVERIFY(!ServerNumber::whole(empty.value("time_limit")));
        QVERIFY(!ServerNumber::wholeInt(empty.value("time_limit")));
        QVERIFY(!ServerNumber::decimal(empty.value("percentage")));
    }

    void wholeInt_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("value");
        QTest::newRow("number") << QByteArray("12") << true << 12;
        QTest::newRow("text") << QByteArray(R"("12")") << true << 12;
        // The int limits are exact: 2147483647 passes, while one more, or one below the minimum,
        // fails, whether it is given as text or as a number.
        QTest::newRow("largest int as text")
            << QByteArray(R"("2147483647")") << true << std::numeric_limits<int>::max();
        QTest::newRow("past int as text") << QByteArray(R"("2147483648")") << false << 0;
        QTest::newRow("below int as text") << QByteArray(R"("-2147483649")") << false << 0;
        QTest::newRow("past int as number") << QByteArray("2147483648") << false << 0;
        QTest::newRow("fraction") << QByteArray("2.5") << false << 0;
    }

    void wholeInt()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, found);
        QFETCH(int, value);
        const std::optional<int> read = ServerNumber::wholeInt(parsed(json));
        QCOMPARE(read.has_value(), found);
        if (found)
            QCOMPARE(*read, value);
    }

    void decimal_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("found");
        QTest::addColumn<double>("value");
        // decimal accepts whole numbers and whole text too, with 90 reading as 90.0.
        QTest::newRow("number") << QByteArray("87.5") << true << 87.5;
        QTest::newRow("whole number") << QByteArray("90") << true << 90.0;
        QTest::newRow("text with decimals") << QByteArray(R"("87.5")") << true << 87.5;
        QTest::newRow("whole text") << QByteArray(R"("90")") << true << 90.0;
        QTest::newRow("negative text") << QByteArray(R"("-0.25")") << true << -0.25;
        QTest::newRow("text with spaces around") << QByteArray(R"(" 66.7 ")") << true << 66.7;
        // Text must be a plain decimal with digits on both sides of a single point, an optional
        // minus and surrounding spaces. A comma, a bare point at either end, a percent sign, an
        // exponent, nan and inf are all refused.
        QTest::newRow("decimal comma") << QByteArray(R"("87,5")") << false << 0.0;
        QTest::newRow("point without decimals") << QByteArray(R"("87.")") << false << 0.0;
        QTest::newRow("point first") << QByteArray(R"(".5")") << false << 0.0;
        QTest::newRow("percent sign") << QByteArray(R"("87.5%")") << false << 0.0;
        QTest::newRow("exponent") << QByteArray(R"("8.75e1")") << false << 0.0;
        QTest::newRow("nan") << QByteArray(R"("nan")") << false << 0.0;
        QTest::newRow("infinity") << QByteArray(R"("inf")") << false << 0.0;
        QTest::newRow("two points") << QByteArray(R"("1.2.3")") << false << 0.0;
        QTest::newRow("boolean") << QByteArray("false") << false << 0.0;
    }

    void decimal()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, found);
        QFETCH(double, value);
        const std::optional<double> read = ServerNumber::decimal(parsed(json));
        QCOMPARE(read.has_value(), found);
        // QCOMPARE on doubles is fuzzy, so text such as 66.7 only has to parse to the nearest
        // double.
        if (found)
            QCOMPARE(*read, value);
    }
};

PELLIX_TEST_MAIN(TestServerNumber)
#include "TestServerNumber.moc"
