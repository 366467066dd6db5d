/*
 * Tests the shipping of finished log files against a local HTTP server with canned replies. For
 * each file the uploader asks for an upload URL with a POST, sends the compressed file there with
 * a PUT and then leaves an ".uploaded" marker beside it; a file without a marker stays pending.
 * Most tests fill a LogDir, run one upload, then compare the returned count, the requests the
 * server saw and the markers. The last three cover the shipper that wraps the uploader: one run at
 * a time, a lasting device id and its provider.
 */
#include "ostrel_app/services/app_log_uploader.h"
#include "ostrel_app/services/session_log_shipper.h"
#include "testsupport/await_task.h"
#include "testsupport/canned_http_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

using namespace ostrel;
using namespace std::chrono_literals;
using testsupport::awaitTask;
using testsupport::CannedHttpServer;
using testsupport::CannedReply;
using testsupport::SeenRequest;

namespace {

QString uploadUrl(const CannedHttpServer& server) {
    return server.origin() + QStringLiteral("/upload");
}

// The usual service: presign answers with the upload URL, the PUT is accepted.
void serveNormally(CannedHttpServer& server) {
    const QByteArray presign = QByteArray(R"({"url":")") + uploadUrl(server).toUtf8() + "\"}";
    // The reply is captured by value, so the handler stays valid after this function has returned.
    server.handler = [presign](const SeenRequest& r) {
        if (r.method == "PUT" && r.path == QLatin1String("/upload")) {
            return CannedReply{200, "", {}};
        }
        // Matching only the end of the path accepts both the plain and the bundle address; the
        // tests that care check the full path themselves.
        if (r.method == "POST" && r.path.endsWith(QLatin1String("/logs/presign"))) {
            return CannedReply{200, presign, {}};
        }
        // Any other request fails, so a wrong address shows up as a file that was not shipped.
        return CannedReply{404, "{}", {}};
    };
}

// Unpacks a complete gzip stream and gives an empty result for anything else, including a stream
// that is cut short.
QByteArray gunzip(const QByteArray& data) {
    z_stream stream{};
    // 15 is the largest window, and adding 16 tells zlib to accept only the gzip format, not a
    // bare zlib stream.
    if (inflateInit2(&stream, 15 + 16) != Z_OK) {
        return {};
    }
    QByteArray out;
    char buffer[4096];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    // Each round refills the same buffer and appends only the part that was written: with 96 of
    // 4096 bytes left over, 4000 are added. A cut stream ends the loop with an error code once no
    // progress is possible.
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    return rc == Z_STREAM_END ? out : QByteArray();
}

// Gives an empty text when the body is not a JSON object or has no such name.
QString objectNameOf(const SeenRequest& presign) {
    return QJsonDocument::fromJson(presign.body).object().value("objectName").toString();
}

// A log directory with finished files app-...-001 to -00N, a current file, one file already
// shipped and a few names that are never shipped.
struct LogDir {
    // The directory is deleted along with this object, so a LogDir has to outlive the uploads that
    // read it.
    QTemporaryDir dir;
    QString current;

    explicit LogDir(int finished) {
        for (int i = 1; i <= finished; ++i) {
            // The number is padded to three digits, so sorting by name is also sorting by number:
            // 7 becomes 007.
            write(QStringLiteral("app-20260101-120000-42-%1.ndjson").arg(i, 3, 10, QChar('0')),
                  QByteArray("{\"seq\":") + QByteArray::number(i) + "}\n");
        }
        // The current file is known by its full path, not by its name. Its late date puts it last
        // in name order.
        current = path("app-20991231-235959-42.ndjson");
        write("app-20991231-235959-42.ndjson", "{\"current\":true}\n");
        // This older file has its marker next to it. It would sort before all the finished files,
        // so sending it again would be noticed at once.
        write("app-20000101-000000-1.ndjson", "{}\n");
        write("app-20000101-000000-1.ndjson.uploaded", "");
        write("telemetry_salt", "abc");
        write("other.ndjson", "{}\n");
        // The link has a name of the right form and the oldest date, so only the fact that it is a
        // link keeps it out. With no finished files it points to nothing until a test writes the
        // target.
        QFile::link(path("app-20260101-120000-42-001.ndjson"), path("app-19990101-link.ndjson"));
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const {
        // Opening for writing empties an existing file, so a second write replaces the content.
        QFile f(path(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    bool marked(const QString& name) const { return QFile::exists(path(name) + ".uploaded"); }
};

// Has to give the same names as the LogDir constructor, since the tests use it to look up the
// files created there.
QString finishedName(int i) {
    return QStringLiteral("app-20260101-120000-42-%1.ndjson").arg(i, 3, 10, QChar('0'));
}

} // namespace

class TestLogUpload : public QObject {
    Q_OBJECT

private slots:
    void sevenFilesShipFiveThenTwoOldestFirst();
    void refusedPresignKeepsFilePendingAndTriesNext();
    void failedStepsLeaveFilePending_data();
    void failedStepsLeaveFilePending();
    void scopeTokenUsesBundlePathAndBothCookies();
    void presignBodyAndUploadedBytes();
    void earlyExitsSendNothing_data();
    void earlyExitsSendNothing();
    void silentPresignHitsItsLimit();
    void sanitizeDeviceId_data();
    void sanitizeDeviceId();
    void shipperIsSingleFlight();
    void shipperKeepsItsDeviceId();
    void shipperProviderMustBeOverridden();
};

// One call ships at most five files, so seven pending files need two calls.
void TestLogUpload::sevenFilesShipFiveThenTwoOldestFirst() {
    CannedHttpServer server;
    serveNormally(server);
    LogDir logs(7);
    AppLogUploader uploader;

    QCOMPARE(awaitTask(uploader.uploadPendingLogs("tok", server.baseUrl(), "dev", logs.dir.path(),
                                                  logs.current)),
             5);
    QStringList sent;
    // Requests are listed as they arrived, so the names also show the order in which files were
    // taken.
    for (const auto& r : server.requests("POST")) {
        sent << objectNameOf(r);
    }
    QStringList expected;
    for (int i = 1; i <= 5; ++i) {
        expected << finishedName(i) + ".gz";
    }
    QCOMPARE(sent, expected);
    QCOMPARE(server.requests("PUT").size(), 5);
    // The limit falls between files 5 and 6: the first is marked, the second still pending.
    QVERIFY(logs.marked(finishedName(5)));
    QVERIFY(!logs.marked(finishedName(6)));

    // Cleared so that the checks below see only the requests of the second call.
    server.seen.clear();
    QCOMPARE(awaitTask(uploader.uploadPendingLogs("tok", server.baseUrl(), "dev", logs.dir.path(),
                                                  logs.current)),
             2);
    QCOMPARE(objectNameOf(server.requests("POST").at(0)), finishedName(6) + ".gz");
    QCOMPARE(objectNameOf(server.requests("POST").at(1)), finishedName(7) + ".gz");

    // Nothing left: the current file, marked files, links and other names never go.
    server.seen.clear();
    QCOMPARE(awaitTask(uploader.uploadPendingLogs("tok", server.baseUrl(), "dev", logs.dir.path(),
                                                  logs.current)),
             0);
    // With nothing pending not even an upload URL is asked for.
    QVERIFY(server.seen.isEmpty());
    QVERIFY(!logs.marked("app-20991231-235959-42.ndjson"));
}

void TestLogUpload::refusedPresignKeepsFilePendingAndTriesNext() {
    CannedHttpServer server;
    serveNormally(server);
    // A copy of the usual handler is kept, because the next statement replaces the one in the
    // server.
    const auto normal = server.handler;
    // The return type is spelled out because one branch returns a plain reply and the other
    // whatever the usual handler gives.
    server.handler = [normal](const SeenRequest& r) -> std::optional<CannedReply> {
        // The file is recognised by its name inside the request body, so only the first one is
        // refused.
        if (r.method == "POST" && r.body.contains(finishedName(1).toUtf8())) {
            return CannedReply{403, R"({"message":"forbidden"})", {}};
        }
        return normal(r);
    };
    LogDir logs(2);
    AppLogUploader uploader;

    QCOMPARE(awaitTask(uploader.uploadPendingLogs("tok", server.baseUrl(), "dev", logs.dir.path(),
                                                  logs.current)),
             1);
    QVERIFY(!logs.marked(finishedName(1)));
    QVERIFY(logs.marked(finishedName(2)));
    // The single PUT belongs to the second file; a refused presign must not lead to an upload.
    QCOMPARE(server.requests("PUT").size(), 1);
    // The refused file is still listed, with its full path, and will be taken by the next call.
    QCOMPARE(AppLogUploader::pendingFiles(logs.dir.path(), logs.current),
             QStringList{logs.path(finishedName(1))});
}

void TestLogUpload::failedStepsLeaveFilePending_data() {
    QTest::addColumn<int>("presignStatus");
    QTest::addColumn<QByteArray>("presignBody");
    QTest::addColumn<int>("putStatus");
    QTest::addColumn<int>("expectedPuts");

    // A placeholder for the valid reply, which contains the server's address and can be filled in
    // only once the server exists.
    const QByteArray upload = "UPLOAD";
    // The only row that gets as far as the PUT. In the others the presign reply is unusable, so no
    // upload may be tried.
    QTest::newRow("upload refused") << 200 << upload << 500 << 1;
    QTest::newRow("presign not an object") << 200 << QByteArray("[1]") << 200 << 0;
    QTest::newRow("presign not json") << 200 << QByteArray("<html>") << 200 << 0;
    QTest::newRow("presign without url") << 200 << QByteArray(R"({"key":"x"})") << 200 << 0;
    QTest::newRow("presign empty url") << 200 << QByteArray(R"({"url":""})") << 200 << 0;
    // A well-formed URL is not enough: a file URL must be turned down before anything is sent.
    QTest::newRow("presign url not http")
        << 200 << QByteArray(R"({"url":"file:///tmp/x"})") << 200 << 0;
    // A redirect counts as a failure here and is not followed to an upload.
    QTest::newRow("presign redirect") << 302 << QByteArray("{}") << 200 << 0;
}

void TestLogUpload::failedStepsLeaveFilePending() {
    QFETCH(int, presignStatus);
    QFETCH(QByteArray, presignBody);
    QFETCH(int, putStatus);
    QFETCH(int, expectedPuts);

    CannedHttpServer server;
    // Changes only the row that contains the placeholder; the other bodies stay as they are.
    presignBody.replace("UPLOAD", (R"({"url":")" + uploadUrl(server) + "\"}").toUtf8());
    // The handler refers to the fetched values by reference. They are declared before the server
    // and so outlive it.
    server.handler = [&](const SeenRequest& r) {
        return r.method == "PUT" ? CannedReply{putStatus, "", {}}
                                 : CannedReply{presignStatus, presignBody, {}};
    };
    LogDir logs(1);
    AppLogUploader uploader;

    QCOMPARE(awaitTask(uploader.uploadPendingLogs("tok", server.baseUrl(), "dev", logs.dir.path(),
                                                  logs.current)),
             0);
    QCOMPARE(server.requests("PUT").size(), expectedPuts);
    QVERIFY(!logs.marked(finishedName(1)));
}

void TestLogUpload::scopeTokenUsesBundlePathAndBothCookies() {
    CannedHttpServer server;
    serveNormally(server);
    LogDir logs(1);
    AppLogUploader uploader;

    // The spaces around both tokens and the extra slashes after the base URL are there to be
    // removed: the path and the cookies below must come out without them.
    QCOMPARE(awaitTask(uploader.uploadPendingLogs(" acc ", server.baseUrl() + "//", "dev",
                                                  logs.dir.path(), logs.current,
                                                  QStringLiteral(" scope "))),
             1);
    const SeenRequest presign = server.requests("POST").value(0);
    QCOMPARE(presign.path, QStringLiteral("/api/v1/bundles/logs/presign"));
    // Both tokens travel in one Cookie header, the session first.
    QCOMPARE(presign.header("Cookie"), QByteArray("access_token=acc; scope_token=scope"));

    // Without a scope token: the plain path and only the session cookie.
    LogDir more(1);
    // Clearing the list makes value(0) the new request. A second directory is needed as well,
    // because the file in the first one is now marked and would not be sent again.
    server.seen.clear();
    QCOMPARE(awaitTask(uploader.uploadPendingLogs("acc", server.baseUrl() + "/", "dev",
                                                  more.dir.path(), more.current)),
             1);
    QCOMPARE(server.requests("POST").value(0).path, QStringLiteral("/api/v1/logs/presign"));
    QCOMPARE(server.requests("POST").value(0).header("Cookie"), QByteArray("access_token=acc"));
}

void TestLogUpload::presignBodyAndUploadedBytes() {
    CannedHttpServer server;
    serveNormally(server);
    // No finished files are created, so the one written below is the only pending file.
    LogDir logs(0);
    QByteArray original;
    for (int i = 0; i < 2000; ++i) {
        // The text comes to more than 66,000 bytes, so gunzip() has to go through its 4096-byte
        // buffer many times.
        original += "{\"name\":\"app.ui.tapped\",\"seq\":" + QByteArray::number(i) + "}\n";
    }
    logs.write(finishedName(1), original);
    AppLogUploader uploader;

    QCOMPARE(awaitTask(uploader.uploadPendingLogs("tok", server.baseUrl(), " My Laptop!! ",
                                                  logs.dir.path(), logs.current)),
             1);
    const SeenRequest put = server.requests("PUT").value(0);
    QCOMPARE(put.header("Content-Type"), QByteArray("application/gzip"));
    // These two bytes open every gzip stream.
    QVERIFY(put.body.startsWith("\x1f\x8b"));
    QCOMPARE(gunzip(put.body), original);

    const SeenRequest presign = server.requests("POST").value(0);
    QCOMPARE(presign.header("Content-Type"), QByteArray("application/json"));
    // The hash is taken over the compressed bytes as sent, not over the log file itself.
    const QByteArray sha = QCryptographicHash::hash(put.body, QCryptographicHash::Sha256).toHex();
    // The body is compared byte for byte, so the order of the keys and the absence of spaces count
    // too. The device id is already in its sanitized form, and the object name is the file name
    // with .gz added.
    QCOMPARE(presign.body, QByteArray(R"({"deviceId":"My-Laptop--","objectName":")") +
                               finishedName(1).toUtf8() + R"(.gz","sha256":")" + sha + "\"}");
    // The marker holds no data; that it exists is the whole record.
    QCOMPARE(QFileInfo(logs.path(finishedName(1)) + ".uploaded").size(), 0);
}

// Each row breaks one precondition and keeps the other two, so each check is tested alone. BASE is
// replaced by the server's address in the test.
void TestLogUpload::earlyExitsSendNothing_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<bool>("withDirectory");

    QTest::newRow("blank token") << "  "
                                 << "BASE" << true;
    QTest::newRow("blank base url") << "tok"
                                    << " " << true;
    QTest::newRow("no directory") << "tok"
                                  << "BASE" << false;
}

void TestLogUpload::earlyExitsSendNothing() {
    QFETCH(QString, token);
    QFETCH(QString, baseUrl);
    QFETCH(bool, withDirectory);

    CannedHttpServer server;
    serveNormally(server);
    LogDir logs(1);
    AppLogUploader uploader;
    baseUrl.replace("BASE", server.baseUrl());
    // The missing directory is given as a path that does not exist, not as an empty optional.
    const std::optional<QString> directory = withDirectory
                                                 ? std::optional<QString>(logs.dir.path())
                                                 : std::optional<QString>(logs.path("missing"));

    QCOMPARE(awaitTask(uploader.uploadPendingLogs(token, baseUrl, "dev", directory, logs.current)),
             0);
    QVERIFY(server.seen.isEmpty());
}

void TestLogUpload::silentPresignHitsItsLimit() {
    // A service that takes the request and never answers.
    CannedHttpServer silent;
    // An empty optional makes the server take the request and leave it unanswered.
    silent.handler = [](const SeenRequest&) { return std::optional<CannedReply>(); };
    LogDir logs(2);
    AppLogUploadLimits limits;
    limits.presignTimeout = 200ms;
    AppLogUploader uploader(limits);

    // The wait of 20 s is far above the 200 ms limit, so it is the uploader's own limit that ends
    // the call.
    QCOMPARE(awaitTask(uploader.uploadPendingLogs("tok", silent.baseUrl(), "dev", logs.dir.path(),
                                                  logs.current),
                       20s),
             0);
    // Only asks for at least one request, which leaves open whether the second file is tried after
    // the first has timed out.
    QVERIFY(!silent.requests("POST").isEmpty());
    QCOMPARE(AppLogUploader::pendingFiles(logs.dir.path(), logs.current).size(), 2);
}

void TestLogUpload::sanitizeDeviceId_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // The outer spaces are trimmed, then each character that is not allowed becomes one hyphen:
    // the inner space gives one and the two exclamation marks give two. Hyphens at the end stay.
    QTest::newRow("spaces and marks") << " My Laptop!! "
                                      << "My-Laptop--";
    // Leading hyphens are dropped, which leaves nothing here, and an empty result is replaced by
    // the fixed name.
    QTest::newRow("only hyphens") << "---"
                                  << "unknown-device";
    QTest::newRow("empty") << "   "
                           << "unknown-device";
    // Dots are dropped only at the start; the dot and the underscore inside the name are kept.
    QTest::newRow("leading dots") << "..host_1.lan"
                                  << "host_1.lan";
    QTest::newRow("non-ascii") << QString::fromUtf8("équipo") << "quipo";
    // Neither the slashes nor the leading dots survive, so an id can't look like a path to a
    // parent directory.
    QTest::newRow("path like") << "../../etc"
                               << "etc";
}

void TestLogUpload::sanitizeDeviceId() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(AppLogUploader::sanitizeDeviceId(input), expected);
}

void TestLogUpload::shipperIsSingleFlight() {
    CannedHttpServer server;
    serveNormally(server);
    LogDir logs(3);
    SessionLogShipperOptions options;
    options.apiBaseUrl = server.baseUrl();
    const QString dir = logs.dir.path();
    const QString current = logs.current;
    // The directory and the current file are given as functions, each holding its own copy of the
    // path.
    options.logDirectory = [dir] { return std::optional<QString>(dir); };
    options.currentFile = [current] { return std::optional<QString>(current); };
    auto shipper = std::make_shared<SessionLogShipper>(nullptr, nullptr, options);

    // Signed out: nothing goes.
    QCOMPARE(awaitTask(shipper->shipPending()), 0);
    QVERIFY(server.seen.isEmpty());

    shipper->setAccessToken(QStringLiteral("tok"));
    // The task runs up to its first wait as soon as it is called, so the shipper is already busy
    // before anyone awaits it.
    QCoro::Task<int> first = shipper->shipPending();
    QVERIFY(shipper->isShipping());
    // A call during a run gives 0 at once and starts nothing. The first run is not disturbed and
    // still ships all three files.
    QCOMPARE(awaitTask(shipper->shipPending()), 0);
    QCOMPARE(awaitTask(std::move(first)), 3);
    QVERIFY(!shipper->isShipping());
}

void TestLogUpload::shipperKeepsItsDeviceId() {
    QTemporaryDir dir;
    // The settings live in a file inside the temporary directory, so the user's own are not
    // touched.
    auto prefs = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
    SessionLogShipperOptions options;
    // A fixed clock makes the generated id predictable: 1700000000123 ms become 1700000000123000
    // µs, written in base 36.
    options.now = [] { return QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC); };
    auto shipper = std::make_shared<SessionLogShipper>(prefs, nullptr, options);

    const QString generated =
        QStringLiteral("app-linux-") + QString::number(1700000000123000LL, 36);
    QCOMPARE(shipper->resolveDeviceId(), generated);
    // The new id is saved when it is first generated, so later starts can find it again.
    QCOMPARE(prefs->value(SessionLogShipper::kDeviceIdKey).toString(), generated);

    // A stored id wins over a generated one and is returned as it is.
    prefs->setValue(SessionLogShipper::kDeviceIdKey, QStringLiteral("stored-id"));
    QCOMPARE(shipper->resolveDeviceId(), QStringLiteral("stored-id"));
}

void TestLogUpload::shipperProviderMustBeOverridden() {
    {
        // The block gives this container a life of its own, so nothing of the failed read reaches
        // the second half.
        ProviderContainer container;
        try {
            // The read itself has to throw; reaching the next line means that the provider gave a
            // value without an override.
            container.read(sessionLogShipperProvider);
            QFAIL("read without an override must fail");
        } catch (const MustOverrideError& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("sessionLogShipperProvider must be overridden at start-up"));
        }
    }
    auto shipper = std::make_shared<SessionLogShipper>(nullptr, nullptr);
    ProviderContainer::Options options;
    options.overrides.push_back(sessionLogShipperProvider.overrideWithValue(shipper));
    ProviderContainer container(std::move(options));
    // Comparing the pointers shows that the container hands out the very object given to it, not a
    // new one.
    QCOMPARE(container.read(sessionLogShipperProvider).get(), shipper.get());
}

// Runs with a QCoreApplication: the awaited tasks need an event loop, but nothing here needs a
// display.
QTEST_GUILESS_MAIN(TestLogUpload)
#include "tst_log_upload.moc"
