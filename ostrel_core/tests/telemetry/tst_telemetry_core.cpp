/*
 * Exercises the telemetry core, from span references and ids up to whole recorder runs. Most
 * recorder cases follow one path: emitEvent() hands a JSON line to a MemorySink, and the test
 * parses that line back and compares its keys and values. The sanitizer and unserializable cases
 * need no sink and call sanitizeAttributes() or toJsonLine() directly. Each recorder test builds
 * its own recorder, so sequence numbers and counters start afresh. Json is the ordered variant
 * because several checks depend on the order in which keys were written.
 */
#include "ostrel_core/telemetry/recorder.h"
#include "ostrel_core/telemetry/tracing.h"

#include <testsupport/await_task.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>

using namespace ostrel;
using Json = nlohmann::ordered_json;

// Test table columns are stored by metatype; this makes the attribute list usable as a column in
// sanitizer_data().
Q_DECLARE_METATYPE(ostrel::TelemetryAttributes)

namespace {

// Keeps what the recorder hands over; can be told to fail.
class MemorySink : public TelemetrySink {
public:
    void write(const QString& line) override {
        // The throw comes before the append, so a refused line is not kept in lines.
        if (failWrites) {
            throw std::runtime_error("disk full");
        }
        lines.append(line);
    }
    QCoro::Task<> flush() override {
        // Counted before the possible throw, so a failing flush still shows up as an attempt.
        ++flushes;
        if (failFlush) {
            throw std::runtime_error("flush failed");
        }
        // Makes the function a coroutine: the exception above is stored in the task and reaches
        // whoever awaits it, instead of leaving the call itself.
        co_return;
    }
    QStringList lines;
    int flushes = 0;
    bool failWrites = false;
    bool failFlush = false;
};

// Malformed JSON throws here, so a broken line fails the test without a separate check.
Json parse(const QString& line) {
    return Json::parse(line.toStdString());
}

// A value of another type gives a null string, so the comparison fails with a readable message
// instead of a JSON type exception.
QString text(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

QString dumped(const Json& value) {
    return QString::fromStdString(value.dump());
}

// Ordered JSON iterates in insertion order, so the list shows the keys as the line had them.
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (const auto& item : object.items()) {
        keys.append(QString::fromStdString(item.key()));
    }
    return keys;
}

// Sends the attributes through a real envelope, so the sanitizer rows are compared with the text a
// sink would get. Parsing and dumping again gives compact JSON without spaces, and dump() leaves
// characters such as the ellipsis unescaped.
QString attributesJson(const TelemetryAttributes& attributes) {
    TelemetryEnvelope envelope;
    envelope.attributes = attributes;
    return QString::fromStdString(parse(envelope.toJsonLine())["attributes"].dump());
}

// numbered(3) gives k0=0, k1=1, k2=2, in that order.
TelemetryAttributes numbered(int count) {
    TelemetryAttributes attributes;
    for (int i = 0; i < count; ++i) {
        attributes.append({QStringLiteral("k%1").arg(i), i});
    }
    return attributes;
}

// The third group starts with the version digit 7; the fourth starts with 8, 9, a or b because its
// top two bits are the fixed variant 10. Uppercase digits do not match.
const QRegularExpression kUuidV7(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

} // namespace

// Qt Test runs the private slots on one object, and a slot ending in _data fills the table for its
// namesake. The class has no fields, so tests keep their state in locals; the process-wide
// recorder installed by processRecorderIsReplaceable() is the exception and outlives its test.
class TstTelemetryCore : public QObject {
    Q_OBJECT

private slots:
    void traceparentFormat() {
        const SpanRef root = SpanRef::newTrace();
        static const QRegularExpression format(QStringLiteral("^00-[0-9a-f]{32}-[0-9a-f]{16}-01$"));
        QVERIFY2(format.match(root.traceparent()).hasMatch(), qPrintable(root.traceparent()));
        // 2 + 32 + 16 + 2 digits and three hyphens make 55.
        QCOMPARE(root.traceparent().size(), 55);
        QCOMPARE(root.toString(), QStringLiteral("SpanRef(%1)").arg(root.traceparent()));
        // The trailing 01 in the text is the sampled flag, so both views have to agree.
        QVERIFY(root.sampled());
    }

    void childrenShareTheTrace() {
        const SpanRef root = SpanRef::newTrace();
        const SpanRef a = root.child();
        const SpanRef b = root.child();
        QCOMPARE(a.traceId(), root.traceId());
        QCOMPARE(b.traceId(), root.traceId());
        QVERIFY(a.spanId() != b.spanId());
        QVERIFY(a.spanId() != root.spanId());
        // The two siblings share a trace id, so equality has to take the span id into account.
        QVERIFY(!(a == b));
        QVERIFY(SpanRef::newTrace().traceId() != root.traceId());

        const SpanRef copy = a;
        QVERIFY(copy == a);
        // Equal references must hash alike, or lookups in a QHash or QSet would miss them.
        QCOMPARE(qHash(copy), qHash(a));
    }

    void eventIdIsUuidV7() {
        // Reading the clock on both sides brackets the id's own timestamp. The bounds are
        // inclusive because all three readings may fall in the same millisecond.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QString id = newEventId();
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QVERIFY2(kUuidV7.match(id).hasMatch(), qPrintable(id));
        // The first 48 bits are the Unix time in milliseconds.
        const qint64 stamp = QString(id).remove(QLatin1Char('-')).left(12).toLongLong(nullptr, 16);
        // Without hyphens, the 8 digits of the first group and the 4 of the second stand together:
        // 12 hex digits, 48 bits.
        QVERIFY(stamp >= before && stamp <= after);
        // Two ids may be drawn within one millisecond, so the time part alone cannot keep them
        // apart.
        QVERIFY(newEventId() != id);
    }

    void timestampFormat() {
        const QString ts = rfc3339Now();
        static const QRegularExpression format(
            QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z$"));
        QVERIFY2(format.match(ts).hasMatch(), qPrintable(ts));
        // The pattern alone would accept a month 13; parsing also checks that the date exists.
        QVERIFY(QDateTime::fromString(ts, Qt::ISODateWithMs).isValid());
    }

    void namespaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ns");
        // The namespace is the second dot-separated part, however many parts follow it.
        QTest::newRow("http") << "app.http.request"
                              << "http";
        QTest::newRow("two parts") << "app.screen"
                                   << "screen";
        // With no second part to take, a single word and an empty name both fall back to "other".
        QTest::newRow("one part") << "app"
                                  << "other";
        QTest::newRow("empty") << ""
                               << "other";
    }
    void namespaces() {
        QFETCH(QString, name);
        QFETCH(QString, ns);
        QCOMPARE(namespaceOf(name), ns);
    }

    // Each row gives the input, the expected attributes as JSON text and the number of values
    // counted as redacted. The only key allowed to carry text is "screen", set in sanitizer().
    // Trimming and shortening do not count as redaction; replaced values and entries over the
    // limit do.
    void sanitizer_data() {
        QTest::addColumn<TelemetryAttributes>("input");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("redacted");

        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        const QString a159(159, QLatin1Char('a'));

        QTest::newRow("allowed string is trimmed")
            << TelemetryAttributes{{"screen", "  /home \n"}} << R"({"screen":"/home"})" << 0;
        QTest::newRow("string under another key is redacted")
            << TelemetryAttributes{{"path", "/home/ana/secret.txt"}}
            << R"({"path":"<redacted:str>"})" << 1;
        // Exactly at the limit, so nothing is cut.
        QTest::newRow("160 characters kept whole")
            << TelemetryAttributes{{"screen", QString(160, QLatin1Char('a'))}}
            << QStringLiteral(R"({"screen":"%1"})").arg(QString(160, QLatin1Char('a'))) << 0;
        // 159 letters and the ellipsis make 160 characters again, so the shortened text still fits
        // the limit.
        QTest::newRow("161 characters cut to 159 and an ellipsis")
            << TelemetryAttributes{{"screen", QString(161, QLatin1Char('a'))}}
            << QStringLiteral(R"({"screen":"%1…"})").arg(a159) << 0;
        // 1 << 40 does not fit in 32 bits, so this row also shows that large integers keep their
        // full value.
        QTest::newRow("scalars and null pass under any key")
            << TelemetryAttributes{{"n", 7},
                                   {"big", qint64(1) << 40},
                                   {"r", 2.5},
                                   {"b", true},
                                   {"none", QVariant()}}
            << R"({"n":7,"big":1099511627776,"r":2.5,"b":true,"none":null})" << 0;
        // JSON has no notation for NaN or infinity, hence null.
        QTest::newRow("non-finite reals become null uncounted")
            << TelemetryAttributes{{"a", nan}, {"b", inf}, {"c", -inf}}
            << R"({"a":null,"b":null,"c":null})" << 0;
        // The replacement text is the same for types other than strings, and each of the three
        // values adds one to the count.
        QTest::newRow("maps, dates and bytes are redacted")
            << TelemetryAttributes{{"m", QVariantMap{{"x", 1}}},
                                   {"d", QDateTime::currentDateTimeUtc()},
                                   {"raw", QByteArray("token")}}
            << R"({"m":"<redacted:str>","d":"<redacted:str>","raw":"<redacted:str>"})" << 3;

        QStringList twenty;
        for (int i = 0; i < 20; ++i) {
            twenty.append(QStringLiteral(" s%1 ").arg(i));
        }
        QString first16;
        for (int i = 0; i < 16; ++i) {
            // The first argument is empty for i = 0 and a comma afterwards, giving "s0","s1" and
            // so on up to "s15".
            first16 += QStringLiteral("%1\"s%2\"").arg(i ? "," : "").arg(i);
        }
        // Four elements are dropped, yet the count stays 0, unlike surplus entries in the 40-entry
        // row below.
        QTest::newRow("allowed list keeps its first 16, trimmed")
            << TelemetryAttributes{{"screen", twenty}}
            << QStringLiteral(R"({"screen":[%1]})").arg(first16) << 0;
        // The key is not allowed to carry text, so "x" is replaced, as are the nested list and
        // map: 3 in the count. The NaN turns into null without being counted.
        QTest::newRow("list elements are sanitized one by one")
            << TelemetryAttributes{{"mixed", QVariantList{"x", 1, QVariant(), true, nan,
                                                          QVariantList{1}, QVariantMap{}}}}
            << R"({"mixed":["<redacted:str>",1,null,true,null,"<redacted:str>","<redacted:str>"]})"
            << 3;
        // One element only, because a QSet has no fixed order to compare against.
        QTest::newRow("sets count as lists")
            << TelemetryAttributes{{"screen", QVariant::fromValue(QSet<int>{4})}}
            << R"({"screen":[4]})" << 0;

        QString first32;
        for (int i = 0; i < 32; ++i) {
            // %2 appears twice and one arg() call fills both places: i = 1 adds ,"k1":1.
            first32 += QStringLiteral("%1\"k%2\":%2").arg(i ? "," : "").arg(i);
        }
        // 40 - 32 = 8 dropped entries, all counted as redacted.
        QTest::newRow("40 entries keep the first 32")
            << numbered(40) << QStringLiteral("{%1}").arg(first32) << 8;
        // The later value 3 replaces 1, but the key stays ahead of "b".
        QTest::newRow("a repeated key keeps its first place")
            << TelemetryAttributes{{"a", 1}, {"b", 2}, {"a", 3}} << R"({"a":3,"b":2})" << 0;
    }

    void sanitizer() {
        QFETCH(TelemetryAttributes, input);
        QFETCH(QString, expected);
        QFETCH(int, redacted);
        const SanitizedAttributes out = sanitizeAttributes(input, {"screen"});
        QCOMPARE(attributesJson(out.attributes), expected);
        QCOMPARE(out.redacted, redacted);
    }

    void envelopeKeyOrderWithRun() {
        TelemetryRecorder recorder({"ostrel-app", "1.55.0", "production", "linux"});
        auto sink = std::make_shared<MemorySink>();
        recorder.addSink(sink);
        const SpanRef root = SpanRef::newTrace();
        // The envelope's run, trace, span, device and user ids all come from this run; the emit
        // call passes none of them.
        recorder.setCurrentRun(TelemetryRun{"run-7", root, "dev1234", "usr5678"});

        // No level is passed, and the line is expected to say "info".
        recorder.emitEvent("app.http.request", {{"method", "GET"}, {"status", 200}}, std::nullopt,
                           "ok");

        QCOMPARE(sink->lines.size(), 1);
        const Json json = parse(sink->lines.first());
        // Checked before any value is read: operator[] on a const Json requires the key to exist,
        // so a missing one has to fail here.
        QCOMPARE(keysOf(json), (QStringList{"schema_version", "ts", "seq", "event_id", "name", "ns",
                                            "level", "service", "agent_version", "env", "platform",
                                            "session_id", "outcome", "run_id", "trace_id",
                                            "span_id", "device_id", "user_id", "attributes"}));
        QCOMPARE(json["schema_version"].get<qint64>(), 1);
        // Numbering starts at 1 for a new recorder.
        QCOMPARE(json["seq"].get<qint64>(), 1);
        QCOMPARE(text(json["ns"]), "http");
        QCOMPARE(text(json["level"]), "info");
        QCOMPARE(text(json["agent_version"]), "1.55.0");
        QCOMPARE(text(json["session_id"]), recorder.sessionId());
        QCOMPARE(text(json["trace_id"]), root.traceId());
        QCOMPARE(text(json["span_id"]), root.spanId());
        QCOMPARE(dumped(json["attributes"]), R"({"method":"GET","status":200})");
        QVERIFY(kUuidV7.match(text(json["event_id"])).hasMatch());
        QVERIFY(kUuidV7.match(recorder.sessionId()).hasMatch());
    }

    void envelopeWithoutOptionals() {
        TelemetryRecorder recorder;
        auto sink = std::make_shared<MemorySink>();
        recorder.addSink(sink);
        // An explicit level overrides the event's own. The outcome passed here is absent from the
        // expected keys, while the "cancelled" of the next event is written, so an outcome is not
        // simply copied through.
        recorder.emitEvent("app.screen.viewed", {}, TelemetryLevel::Warn, "success");
        recorder.emitEvent("app.screen.left", {}, std::nullopt, "cancelled");

        QCOMPARE(sink->lines.size(), 2);
        const Json first = parse(sink->lines[0]);
        QCOMPARE(keysOf(first), (QStringList{"schema_version", "ts", "seq", "event_id", "name",
                                             "ns", "level", "service", "agent_version", "env",
                                             "platform", "session_id", "attributes"}));
        QCOMPARE(text(first["level"]), "warn");
        QCOMPARE(text(first["service"]), "ostrel-app");
        QCOMPARE(text(first["env"]), "development");
        // Empty attributes are still written, as {}, so the key is present on every line checked
        // here.
        QCOMPARE(dumped(first["attributes"]), "{}");
        const Json second = parse(sink->lines[1]);
        QCOMPARE(second["seq"].get<qint64>(), 2);
        QCOMPARE(text(second["outcome"]), "cancelled");
        QVERIFY(text(second["event_id"]) != text(first["event_id"]));
    }

    void uncataloguedEventsAreCappedViolations() {
        TelemetryRecorder recorder;
        auto sink = std::make_shared<MemorySink>();
        recorder.addSink(sink);
        // One more than the ten violation lines that get written: the counter goes on to 11 while
        // the sink stops at 10.
        for (int i = 0; i < 11; ++i) {
            recorder.emitEvent("app.made.up", {{"screen", "x"}});
        }
        QCOMPARE(recorder.counters().uncataloguedEvents, 11);
        QCOMPARE(sink->lines.size(), 10);
        const Json json = parse(sink->lines.last());
        QCOMPARE(text(json["name"]), "app.telemetry.violation");
        QCOMPARE(text(json["ns"]), "telemetry");
        QCOMPARE(text(json["level"]), "error");
        QCOMPARE(text(json["outcome"]), "error");
        // The ten lines are numbered without a gap, so the last one carries 10.
        QCOMPARE(json["seq"].get<qint64>(), 10);
        // Only the offending name is reported; the attributes passed with the event do not reach
        // the line.
        QCOMPARE(json["attributes"].dump(),
                 R"({"kind":"uncatalogued_event","offending_name":"app.made.up"})");
    }

    void unencodableValueBecomesUnserializableLine() {
        TelemetryRecorder recorder;
        // build() returns the envelope without emitting it, so the test can alter it before
        // encoding. The lookup result is dereferenced at once, so the name must be in the
        // catalogue.
        TelemetryEnvelope envelope =
            recorder.build(*findTelemetryEvent("app.ui.tapped"), {{"target_id", "x"}}, "ok");
        envelope.runId = "run";
        // Added after build() and so past the sanitizer, which would have replaced a date with the
        // redaction text. This is how a value that cannot be encoded gets as far as toJsonLine().
        envelope.attributes.append({"when", QDateTime::currentDateTimeUtc()});

        const Json json = parse(envelope.toJsonLine());
        // The run id and outcome set above are gone: the replacement line keeps only the fixed
        // keys.
        QCOMPARE(keysOf(json), (QStringList{"schema_version", "ts", "seq", "event_id", "name", "ns",
                                            "level", "service", "agent_version", "env", "platform",
                                            "session_id", "attributes"}));
        QCOMPARE(text(json["name"]), "app.telemetry.violation");
        QCOMPARE(text(json["ns"]), "telemetry");
        QCOMPARE(text(json["level"]), "error");
        // Sequence number, time and event id are carried over, so the replacement takes the
        // original line's place in the stream.
        QCOMPARE(json["seq"].get<qint64>(), envelope.seq);
        QCOMPARE(text(json["ts"]), envelope.ts);
        QCOMPARE(text(json["event_id"]), envelope.eventId);
        QCOMPARE(dumped(json["attributes"]),
                 R"({"kind":"unserializable","event":"app.ui.tapped"})");
    }

    void redactionsAreCounted() {
        TelemetryRecorder recorder;
        recorder.emitEvent("app.ui.tapped", {{"target_id", "ok"}, {"message", "free text"}});
        recorder.emitEvent("app.ui.tapped", {{"message", "again"}});
        // One "message" in each event: the counter adds up over the recorder's life and does not
        // restart per event.
        QCOMPARE(recorder.counters().redactedValues, 2);
        QCOMPARE(
            recorder.counters().toJson(),
            (QJsonObject{{"redacted_values", 2}, {"uncatalogued_events", 0}, {"write_errors", 0}}));
    }

    void failingSinkDoesNotStopTheOthers() {
        TelemetryRecorder recorder;
        auto broken = std::make_shared<MemorySink>();
        broken->failWrites = true;
        broken->failFlush = true;
        auto good = std::make_shared<MemorySink>();
        // The broken sink goes first, so its exception would keep the good one from being reached
        // if it were not caught per sink.
        recorder.addSink(broken);
        recorder.addSink(good);

        recorder.emitEvent("app.frame.janked", {{"frames", 3}});
        QCOMPARE(good->lines.size(), 1);
        QCOMPARE(recorder.counters().writeErrors, 1);

        // Both flushes must be attempted, and the broken sink's exception must not come out of the
        // awaited task.
        testsupport::awaitTask(recorder.flush());
        QCOMPARE(broken->flushes, 1);
        QCOMPARE(good->flushes, 1);
    }

    void processRecorderIsReplaceable() {
        auto installed = std::make_shared<TelemetryRecorder>(
            TelemetryResource{"ostrel-app", "1.55.0", "production", "linux"});
        TelemetryRecorder::setInstance(installed);
        // Addresses are compared, so this must be the installed object itself and not a copy.
        QCOMPARE(&TelemetryRecorder::instance(), installed.get());
        TelemetryRecorder::setInstance(nullptr); // ignored: there is always a recorder
        QCOMPARE(&TelemetryRecorder::instance(), installed.get());
    }

    void pseudonyms() {
        TelemetryIdentityPolicy policy;
        policy.salt = "key";
        // HMAC-SHA-256 test vector, cut to 16 hex digits.
        QCOMPARE(policy.pseudonym("The quick brown fox jumps over the lazy dog"),
                 std::optional<QString>("f7bc83f430538424"));
        // A null and an empty id both give no pseudonym; otherwise everyone without an id would
        // share the same one.
        QCOMPARE(policy.pseudonym(QString()), std::nullopt);
        QCOMPARE(policy.pseudonym(""), std::nullopt);

        // Without a salt, the configured key is used.
        const TelemetryIdentityPolicy unsalted;
        QCOMPARE(unsalted.fallbackKey.size(), 10);
        TelemetryIdentityPolicy sameKey;
        // Passing the fallback key as an explicit salt must give the same result, which proves the
        // key's use without writing out a digest.
        sameKey.salt = unsalted.fallbackKey;
        QCOMPARE(unsalted.pseudonym("device-1"), sameKey.pseudonym("device-1"));
        QVERIFY(unsalted.pseudonym("device-1") != policy.pseudonym("device-1"));
    }

    // Only the bare type name comes back, without std:: and without the message, which may hold
    // private text. Both the exception itself and an exception_ptr are accepted.
    void errorTypeNames() {
        QCOMPARE(errorTypeName(std::runtime_error("secret text")), "runtime_error");
        QCOMPARE(errorTypeName(std::make_exception_ptr(std::invalid_argument("x"))),
                 "invalid_argument");
        // A thrown int is not a std::exception, so there is no type name to report.
        QCOMPARE(errorTypeName(std::make_exception_ptr(42)), "Unknown");
    }
};

// Runs with a QCoreApplication and no GUI. The moc include below is needed because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TstTelemetryCore)
#include "tst_telemetry_core.moc"
