// The tolerant readers on their own: every kind of JSON value against each reader.

#include "ostrel_core/agent/inventory_readers.h"
#include "ostrel_core/agent/json_readers.h"

#include <QTest>

#include <nlohmann/json.hpp>

using namespace ostrel;
using Json = nlohmann::ordered_json;

// Puts JSON values of various kinds through two families of readers and pins down what they make
// of them. The json readers turn a value of the wrong kind into a default or nullopt. The
// inventory readers follow rules of their own, and the one for reals throws AgentDecodeError.
// Scalar tests parse a row's text and compare several results with its columns, so one input shows
// how related readers differ. Lists and maps are checked with mixed values in plain tests.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<QDateTime>)

namespace {
// A bare scalar such as 42 or null is a complete JSON text for the parser, so rows can hold values
// without wrapping them in an object.
Json parse(const QByteArray& text) {
    return Json::parse(text.toStdString());
}
} // namespace

class TestAgentReaders : public QObject {
    Q_OBJECT

private slots:
    // Both readers agree on what counts as an integer and differ in the result on failure: asInt
    // gives 0, asNullableInt gives nullopt. A caller that must tell a real 0 from a bad value
    // needs the second.
    void asInt_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("asInt");
        QTest::addColumn<std::optional<qint64>>("asNullableInt");
        QTest::newRow("integer") << QByteArray("42") << qint64(42) << std::optional<qint64>(42);
        QTest::newRow("negative") << QByteArray("-7") << qint64(-7) << std::optional<qint64>(-7);
        QTest::newRow("real truncates toward zero")
            << QByteArray("-2.9") << qint64(-2) << std::optional<qint64>(-2);
        QTest::newRow("integer text")
            << QByteArray("\"1500\"") << qint64(1500) << std::optional<qint64>(1500);
        QTest::newRow("text with blanks")
            << QByteArray("\" 12 \"") << qint64(12) << std::optional<qint64>(12);
        // Text has to be a whole number. A real is cut to an integer, but one in quotes is
        // rejected.
        QTest::newRow("real text") << QByteArray("\"1.5\"") << qint64(0) << std::optional<qint64>();
        QTest::newRow("garbage text")
            << QByteArray("\"abc\"") << qint64(0) << std::optional<qint64>();
        QTest::newRow("null") << QByteArray("null") << qint64(0) << std::optional<qint64>();
        QTest::newRow("boolean") << QByteArray("true") << qint64(0) << std::optional<qint64>();
        QTest::newRow("object") << QByteArray("{}") << qint64(0) << std::optional<qint64>();
        // Converting an out-of-range double to a 64-bit integer is undefined in C++, so the limit
        // has to be applied before the conversion.
        QTest::newRow("huge real saturates")
            << QByteArray("1e30") << std::numeric_limits<qint64>::max()
            << std::optional<qint64>(std::numeric_limits<qint64>::max());
        // This is 2^64 - 1, which the parser stores as unsigned. Reinterpreted as signed it would
        // turn into -1.
        QTest::newRow("huge unsigned saturates")
            << QByteArray("18446744073709551615") << std::numeric_limits<qint64>::max()
            << std::optional<qint64>(std::numeric_limits<qint64>::max());
    }
    void asInt() {
        QFETCH(QByteArray, value);
        QFETCH(qint64, asInt);
        QFETCH(std::optional<qint64>, asNullableInt);
        // The local variable hides the slot of the same name, and the json prefix picks the
        // reader.
        QCOMPARE(json::asInt(parse(value)), asInt);
        QCOMPARE(json::asNullableInt(parse(value)), asNullableInt);
    }

    // Text is true when it spells true regardless of case; another word such as yes is false. A
    // number is true when it is not zero, and it must not be cut to an integer first, since 0.5
    // counts as true.
    void asBool_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("upper-case text") << QByteArray("\"TRUE\"") << true;
        QTest::newRow("yes text") << QByteArray("\"yes\"") << false;
        QTest::newRow("one") << QByteArray("1") << true;
        QTest::newRow("zero") << QByteArray("0") << false;
        QTest::newRow("fraction") << QByteArray("0.5") << true;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("array") << QByteArray("[true]") << false;
    }
    void asBool() {
        QFETCH(QByteArray, value);
        QFETCH(bool, expected);
        QCOMPARE(json::asBool(parse(value)), expected);
    }

    // Null gives nullopt, while the empty text is a value of its own. Numbers and booleans become
    // their JSON spelling.
    void asString_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("text") << QByteArray("\"a\"") << std::optional<QString>("a");
        QTest::newRow("empty text") << QByteArray("\"\"") << std::optional<QString>("");
        QTest::newRow("null") << QByteArray("null") << std::optional<QString>();
        QTest::newRow("number") << QByteArray("42") << std::optional<QString>("42");
        QTest::newRow("boolean") << QByteArray("false") << std::optional<QString>("false");
    }
    void asString() {
        QFETCH(QByteArray, value);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(json::asString(parse(value)), expected);
    }

    // Times with an offset are compared as instants in UTC: 07:06:07 at +02:00 is 05:06:07, and so
    // is 00:06:07 at -0500. Digits past the millisecond are cut.
    void asDateTime_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QDateTime>>("expected");
        const QDate day(2026, 3, 4);
        QTest::newRow("utc with ms")
            << "2026-03-04T05:06:07.123Z"
            << std::optional<QDateTime>(QDateTime(day, QTime(5, 6, 7, 123), Qt::UTC));
        QTest::newRow("python microseconds and offset")
            << "2026-03-04T07:06:07.123456+02:00"
            << std::optional<QDateTime>(QDateTime(day, QTime(5, 6, 7, 123), Qt::UTC));
        QTest::newRow("compact negative offset")
            << "2026-03-04T00:06:07-0500"
            << std::optional<QDateTime>(QDateTime(day, QTime(5, 6, 7), Qt::UTC));
        // The expected value is built in local time too, so the row does not depend on the zone
        // the machine is set to.
        QTest::newRow("no zone is local")
            << "2026-03-04 05:06:07" << std::optional<QDateTime>(QDateTime(day, QTime(5, 6, 7)));
        QTest::newRow("date only")
            << "2026-03-04" << std::optional<QDateTime>(QDateTime(day, QTime(0, 0)));
        // February has no 30th; the date is refused and not carried over into March.
        QTest::newRow("impossible date") << "2026-02-30T00:00:00Z" << std::optional<QDateTime>();
        QTest::newRow("not a date") << "yesterday" << std::optional<QDateTime>();
        QTest::newRow("empty") << "" << std::optional<QDateTime>();
    }
    void asDateTime() {
        QFETCH(QString, text);
        QFETCH(std::optional<QDateTime>, expected);
        // Building the value straight from the string avoids quoting it and parsing it as JSON
        // text.
        QCOMPARE(json::asDateTime(Json(text.toStdString())), expected);
        QCOMPARE(json::asDateTime(Json()), std::optional<QDateTime>());
    }

    // The digits below the millisecond survive beside the QDateTime.
    void asPreciseDateTime_data() {
        QTest::addColumn<QString>("text");
        // The rows hold readable times, hence a plain QDateTime column; unreadable ones are
        // checked in the test itself.
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<int>("micros");
        const QDate day(2026, 3, 4);
        QTest::newRow("python microseconds and offset")
            << "2026-03-04T07:06:07.123456+02:00" << QDateTime(day, QTime(5, 6, 7, 123), Qt::UTC)
            << 456;
        // The fraction counts from the left: .1234 is 123400 microseconds, so 123 milliseconds and
        // 400, not 4.
        QTest::newRow("four digits")
            << "2026-03-04T05:06:07.1234Z" << QDateTime(day, QTime(5, 6, 7, 123), Qt::UTC) << 400;
        // The remainder is cut, not rounded: 1.999 microseconds gives 1.
        QTest::newRow("nanoseconds drop below the microsecond")
            << "2026-03-04T05:06:07.000001999Z" << QDateTime(day, QTime(5, 6, 7, 0), Qt::UTC) << 1;
        QTest::newRow("milliseconds only")
            << "2026-03-04T05:06:07.120Z" << QDateTime(day, QTime(5, 6, 7, 120), Qt::UTC) << 0;
        QTest::newRow("no fraction")
            << "2026-03-04 05:06:07" << QDateTime(day, QTime(5, 6, 7)) << 0;
    }
    void asPreciseDateTime() {
        QFETCH(QString, text);
        QFETCH(QDateTime, time);
        QFETCH(int, micros);
        const auto precise = json::asPreciseDateTime(Json(text.toStdString()));
        QVERIFY(precise);
        QCOMPARE(precise->time, time);
        QCOMPARE(precise->micros, micros);
        // Both readers have to agree on the time, so the precise one adds digits without changing
        // the rest.
        QCOMPARE(json::asDateTime(Json(text.toStdString())), std::optional<QDateTime>(time));
        QVERIFY(!json::asPreciseDateTime(Json("2026-02-30T00:00:00.123456Z")));
        QVERIFY(!json::asPreciseDateTime(Json()));
    }

    void asStringList() {
        // Absent entries drop out, empty texts stay, non-arrays give nothing.
        QCOMPARE(json::asStringList(parse(R"(["a", null, "", 3, true])")),
                 QStringList({"a", "", "3", "true"}));
        // A lone text is not wrapped into a list of one.
        QCOMPARE(json::asStringList(parse(R"("a")")), QStringList());
        // A value that is not an object becomes an empty object, so keys can be looked up without
        // checking the kind first.
        QVERIFY(json::asMap(parse("[1]")) == Json::object());
        QVERIFY(json::asMap(parse(R"({"k":1})")) == parse(R"({"k":1})"));
    }

    // The inventory readers differ from the agent readers on null, numbers and booleans.
    void inventoryScalars_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("str");
        QTest::addColumn<std::optional<QString>>("strOrNull");
        QTest::addColumn<std::optional<qint64>>("intOrNull");
        QTest::addColumn<bool>("toBool");
        QTest::addColumn<std::optional<bool>>("boolOrNull");
        using S = std::optional<QString>;
        using I = std::optional<qint64>;
        using B = std::optional<bool>;
        // Where str gives an empty text, strOrNull gives nullopt. The next row treats an empty
        // text as absent too, unlike json::asString.
        QTest::newRow("null") << QByteArray("null") << "" << S() << I() << false << B();
        QTest::newRow("empty text") << QByteArray("\"\"") << "" << S() << I() << false << B();
        // The number 1 is no truth value here, while json::asBool reads it as true. boolOrNull
        // reports it as unknown and toBool as false.
        QTest::newRow("number") << QByteArray("1") << "1" << S("1") << I(1) << false << B();
        QTest::newRow("real") << QByteArray("2.7") << "2.7" << S("2.7") << I(2) << false << B();
        QTest::newRow("int text") << QByteArray("\"9\"") << "9" << S("9") << I(9) << false << B();
        // Case is ignored for the truth value but kept in the text.
        QTest::newRow("True text")
            << QByteArray("\"True\"") << "True" << S("True") << I() << true << B(true);
        QTest::newRow("FALSE text")
            << QByteArray("\"FALSE\"") << "FALSE" << S("FALSE") << I() << false << B(false);
        QTest::newRow("boolean") << QByteArray("true") << "true" << S("true") << I() << true
                                 << B(true);
    }
    void inventoryScalars() {
        QFETCH(QByteArray, value);
        const Json v = parse(value);
        QTEST(inventory::str(v), "str");
        QTEST(inventory::strOrNull(v), "strOrNull");
        QTEST(inventory::intOrNull(v), "intOrNull");
        QTEST(inventory::toBool(v), "toBool");
        QTEST(inventory::boolOrNull(v), "boolOrNull");
        QFETCH(std::optional<qint64>, intOrNull);
        // toInt has no column of its own because its result follows from intOrNull, with 0 for
        // nullopt.
        QCOMPARE(inventory::toInt(v), intOrNull.value_or(0));
    }

    // Null means no value and is accepted. The words, the empty text and the boolean throw,
    // although the integer readers give a default for such input.
    void inventoryDouble_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<std::optional<double>>("expected");
        QTest::addColumn<bool>("throws");
        QTest::newRow("null") << QByteArray("null") << std::optional<double>() << false;
        QTest::newRow("integer") << QByteArray("3") << std::optional<double>(3.0) << false;
        QTest::newRow("real") << QByteArray("12.5") << std::optional<double>(12.5) << false;
        QTest::newRow("numeric text")
            << QByteArray("\" 7.25\"") << std::optional<double>(7.25) << false;
        QTest::newRow("word") << QByteArray("\"lots\"") << std::optional<double>() << true;
        QTest::newRow("empty text") << QByteArray("\"\"") << std::optional<double>() << true;
        QTest::newRow("boolean") << QByteArray("true") << std::optional<double>() << true;
    }
    void inventoryDouble() {
        QFETCH(QByteArray, value);
        QFETCH(std::optional<double>, expected);
        QFETCH(bool, throws);
        // A braced pair that starts with a text makes an object with one key. The reader takes the
        // object and the key, not the bare value, which lets its error name the field.
        const Json object = Json{{"freePercent", parse(value)}};
        if (throws) {
            try {
                inventory::doubleOrNull(object, "freePercent");
                // Reached when the call above returns normally, so a reader that swallows the bad
                // value fails the row.
                QFAIL("expected AgentDecodeError");
            } catch (const AgentDecodeError& error) {
                // The message names the field so a failed run can be traced to it.
                QVERIFY(QString::fromUtf8(error.what()).contains("freePercent"));
            }
        } else {
            QCOMPARE(inventory::doubleOrNull(object, "freePercent"), expected);
        }
    }

    void inventoryLists() {
        const Json mixed = parse(R"(["a", null, "", 4, "5", {"x":1}])");
        // stringList drops null and the empty text. readListString keeps both, writing null as a
        // word, so its six results match the six entries.
        QCOMPARE(inventory::stringList(mixed), QStringList({"a", "4", "5", "{\"x\":1}"}));
        QCOMPARE(inventory::readListString(mixed),
                 QStringList({"a", "null", "", "4", "5", "{\"x\":1}"}));
        // readListInt leaves out what is not an integer, giving 4 and 5. intList puts 0 in its
        // place, so positions stay aligned with the source.
        QCOMPARE(inventory::readListInt(mixed), QList<qint64>({4, 5}));
        QCOMPARE(inventory::intList(mixed), QList<qint64>({0, 0, 0, 4, 5, 0}));
        // Of the six entries, the object is the one that is kept.
        QCOMPARE(inventory::readList(mixed).size(), 1);
        QCOMPARE(inventory::stringList(parse("{}")), QStringList());
        QVERIFY(inventory::readMap(parse("3")) == Json::object());
        // The pairs keep the source order, b before a, and a null value becomes an empty text
        // without losing its key.
        const auto pairs = inventory::readStringMap(parse(R"({"b":null,"a":2})"));
        QCOMPARE(pairs.size(), 2);
        QCOMPARE(pairs[0], std::make_pair(QString("b"), QString("")));
        QCOMPARE(pairs[1], std::make_pair(QString("a"), QString("2")));
    }
};

// The readers need no GUI, so a QCoreApplication is enough to run these tests.
QTEST_GUILESS_MAIN(TestAgentReaders)
#include "tst_agent_readers.moc"
