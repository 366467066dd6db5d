// Log upload: presign, the one-time PUT URL, checksum and name checks, scope tokens.

#include "standin/tests/standin_client.h"

#include <QCryptographicHash>
#include <QDirIterator>

#include <zlib.h>

using standintest::Response;
using standintest::Standin;

namespace {

QByteArray gzip(const QByteArray& data) {
    z_stream stream{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own format, which the gzip check on upload depends on.
    deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for this input, so the single deflate call with
    // Z_FINISH below has room to write everything and no output loop is needed.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer to the bytes written; leftover zero padding would otherwise be hashed and
    // uploaded as part of the file.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// toHex yields 64 lower-case digits, the form presign wants: the "upper-case checksum" row shows
// that capitals are refused.
QString sha256(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QJsonObject presignBody(const QByteArray& file, const QString& name = "app-20261215.ndjson.gz") {
    return {{"deviceId", "ana-laptop"}, {"objectName", name}, {"sha256", sha256(file)}};
}

// Paths come back relative to the data directory, the extra 1 dropping the slash after it. A logs
// directory that does not exist yet gives an empty list, which the refusal tests rely on.
QStringList storedFiles(const Standin& s) {
    QStringList out;
    QDirIterator it(s.dataDir() + "/logs", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out.append(it.next().mid(s.dataDir().size() + 1));
    }
    return out;
}

} // namespace

class StandinLogsTest : public QObject {
    Q_OBJECT

private slots:
    void presignThenPutStoresTheFile() {
        Standin s;
        const QByteArray file = gzip("{\"event\":\"app.start\"}\n");
        const Response presign = s.post("/api/v1/logs/presign", presignBody(file), s.loginAna());
        QCOMPARE(presign.status, 200);
        const QString url = presign.object()["url"].toString();
        QVERIFY2(url.startsWith(s.base() + "/api/v1/uploads/logs/"), qPrintable(url));
        // The reply holds an absolute URL while send() is given a path, so the base is cut off the
        // front.
        const QString path = url.mid(s.base().size());

        // No token on the PUT: the URL is the permission.
        const Response put =
            s.send({"PUT", path, file, {}, {}, "en", {{"Content-Type", "application/gzip"}}});
        QCOMPARE(put.status, 200);
        QCOMPARE(storedFiles(s), QStringList{"logs/u-ana/ana-laptop/app-20261215.ndjson.gz"});
        QFile stored(s.dataDir() + "/" + storedFiles(s).first());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), file);
        QCOMPARE(s.send({"PUT", path, file}).status, 404); // used once
    }

    void uploadChecks_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("checksum differs") << "checksum" << 400;
        QTest::newRow("not gzip") << "plain" << 400;
        QTest::newRow("unknown upload") << "unknown" << 404;
        QTest::newRow("expired upload") << "expired" << 404;
    }
    // What is announced at presign and what is sent by PUT are kept apart, so each row breaks one
    // condition. Every row must also leave the logs directory empty.
    void uploadChecks() {
        QFETCH(QString, kind);
        QFETCH(int, status);
        Standin s;
        const QByteArray file = gzip("line\n");
        QByteArray announced = file;
        if (kind == "plain") {
            // The plain text is both announced and sent, so its checksum matches and only the
            // missing gzip format can cause the 400.
            announced = "line\n";
        }
        const QString url = s.post("/api/v1/logs/presign", presignBody(announced), s.loginAna())
                                .object()["url"]
                                .toString();
        QString path = url.mid(s.base().size());
        QByteArray sent = kind == "checksum" ? gzip("other\n") : announced;
        if (kind == "unknown") {
            path = "/api/v1/uploads/logs/0123456789abcdef";
        } else if (kind == "expired") {
            s.advance(901);
        }
        const Response r = s.send({"PUT", path, sent});
        QCOMPARE(r.status, status);
        QVERIFY(!r.message().isEmpty());
        QVERIFY(storedFiles(s).isEmpty());
    }

    void presignRejectsBadNames_data() {
        QTest::addColumn<QJsonObject>("patch");
        QTest::newRow("path in the name") << QJsonObject{{"objectName", "../state.json.gz"}};
        QTest::newRow("slash in the name") << QJsonObject{{"objectName", "a/b.ndjson.gz"}};
        QTest::newRow("not .gz") << QJsonObject{{"objectName", "app.ndjson"}};
        QTest::newRow("device with a slash") << QJsonObject{{"deviceId", "a/../b"}};
        QTest::newRow("device starting with a dot") << QJsonObject{{"deviceId", ".."}};
        QTest::newRow("short checksum") << QJsonObject{{"sha256", "abc"}};
        // The length of 64 is right, so only the letter case can be the reason for the refusal.
        QTest::newRow("upper-case checksum") << QJsonObject{{"sha256", QString(64, 'A')}};
    }
    // Starts from a valid body and overwrites just the fields named in the row, so a 400 can only
    // come from the patched value.
    void presignRejectsBadNames() {
        QFETCH(QJsonObject, patch);
        Standin s;
        QJsonObject body = presignBody(gzip("x"));
        for (auto it = patch.begin(); it != patch.end(); ++it) {
            body[it.key()] = it.value();
        }
        const Response r = s.post("/api/v1/logs/presign", body, s.loginAna());
        QCOMPARE(r.status, 400);
        QVERIFY(!r.message().isEmpty());
    }

    void whoMayPresign_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("credentials");
        QTest::addColumn<int>("status");
        QTest::newRow("logs, access token") << "/api/v1/logs/presign"
                                            << "access" << 200;
        QTest::newRow("logs, nothing") << "/api/v1/logs/presign"
                                       << "none" << 401;
        QTest::newRow("logs, scope token only") << "/api/v1/logs/presign"
                                                << "scope" << 401;
        QTest::newRow("bundle, both tokens") << "/api/v1/bundles/logs/presign"
                                             << "both" << 200;
        // The bundle path accepts a scope token alone, unlike the plain logs path above, while the
        // scoped tree below does not accept an access token in its place.
        QTest::newRow("bundle, scope token only") << "/api/v1/bundles/logs/presign"
                                                  << "scope" << 200;
        QTest::newRow("scoped tree, scope token") << "/api/v1/scoped-analysis/bundles/logs/presign"
                                                  << "scope" << 200;
        QTest::newRow("scoped tree, access token") << "/api/v1/scoped-analysis/bundles/logs/presign"
                                                   << "access" << 401;
    }
    void whoMayPresign() {
        QFETCH(QString, path);
        QFETCH(QString, credentials);
        QFETCH(int, status);
        Standin s;
        const QString access = s.loginAna();
        const QString scope =
            s.post("/api/v1/auth/scoped-token/create/ANALYSIS", {}, access).cookie("scope_token");
        // Stays empty for "none", which sends the request without credentials. The tokens travel
        // as cookies here, not through the token argument the other tests use.
        QByteArray cookie;
        if (credentials == "access") {
            cookie = "access_token=" + access.toLatin1();
        } else if (credentials == "scope") {
            cookie = "scope_token=" + scope.toLatin1();
        } else if (credentials == "both") {
            cookie = "access_token=" + access.toLatin1() + "; scope_token=" + scope.toLatin1();
        }
        const QByteArray body = QJsonDocument(presignBody(gzip("x"))).toJson();
        QCOMPARE(s.send({"POST", path, body, {}, cookie}).status, status);
    }
};

QTEST_GUILESS_MAIN(StandinLogsTest)
#include "tst_standin_logs.moc"
