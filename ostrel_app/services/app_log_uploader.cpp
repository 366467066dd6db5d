/*
 * Ships finished log files to a service, one after another, and marks each one that arrived. A
 * call picks the unmarked files of a directory, and each is compressed in memory, announced to the
 * service with its hash, and sent to the upload URL the service answers with. An empty marker file
 * next to the log records success, so the file system is the only memory between calls. A failure
 * of one file is logged and turned into false, and the loop goes on. The uploader must outlive a
 * running call, because its network manager and limits are used after each suspension.
 */
#include "ostrel_app/services/app_log_uploader.h"

#include <QCoro/QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcLogUpload, "ostrel.telemetry.upload")

namespace ostrel {

namespace {

// Added after the full name, so "app-1.ndjson.uploaded" does not match the "app-*.ndjson" filter
// and is never taken for a log.
const QString kMarkerSuffix = QStringLiteral(".uploaded");

struct HttpResult {
    int status = 0;
    QByteArray body;
};

// With an https base only https targets pass; with an http base both do. Other schemes, such as
// "file", and URLs without a host are refused.
bool isAllowedTarget(const QUrl& target, const QUrl& base) {
    // The target comes from the service's reply: only plain web URLs, and never a downgrade
    // from an https service to plain http.
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty()) {
        return false;
    }
    if (scheme == QLatin1String("https")) {
        return true;
    }
    return scheme == QLatin1String("http") && base.scheme().toLower() != QLatin1String("https");
}

// The arguments are taken by value because the coroutine suspends, and references to a caller's
// temporaries could dangle by the time it resumes.
QCoro::Task<HttpResult> send(QNetworkAccessManager* manager, QNetworkRequest request,
                             QByteArray verb, QByteArray body, std::chrono::milliseconds limit) {
    // A 3xx counts as a failure: the presign carries the session cookie.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // deleteLater instead of delete, since the coroutine may resume from inside the reply's own
    // finished signal, where destroying the reply directly is not allowed.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        manager->sendCustomRequest(request, verb, body),
        [](QNetworkReply* r) { r->deleteLater(); });
    QNetworkReply* raw = reply.get();
    // The reply is the timer's context object, so the abort is dropped if the reply is destroyed
    // before the limit passes.
    QTimer::singleShot(limit, raw, [raw] { raw->abort(); });
    co_await raw;
    HttpResult result;
    result.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt also reports an error for answers such as 404. Those have a status and are returned for
    // the caller to judge; only a request that got no HTTP status at all throws.
    if (raw->error() != QNetworkReply::NoError && result.status == 0) {
        throw std::runtime_error("transport failure");
    }
    result.body = raw->readAll();
    co_return result;
}

} // namespace

AppLogUploader::AppLogUploader(AppLogUploadLimits limits)
    : m_limits(limits)
    , m_manager(std::make_unique<QNetworkAccessManager>()) {}

AppLogUploader::~AppLogUploader() = default;

// Keeps ASCII letters, digits, dot, underscore and hyphen, and turns each other character into a
// hyphen: " my mac!" becomes "my-mac-". Different ids can therefore end up equal.
QString AppLogUploader::sanitizeDeviceId(const QString& deviceId) {
    const QString fallback = QStringLiteral("unknown-device");
    const QString trimmed = deviceId.trimmed();
    if (trimmed.isEmpty()) {
        return fallback;
    }
    QString out;
    out.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                        (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-';
        out.append(ok ? c : QChar(u'-'));
    }
    // The result must start with a letter or digit: "_.dev" becomes "dev". An id with nothing but
    // symbols is used up here and gets the fallback.
    qsizetype start = 0;
    while (start < out.size() && !out.at(start).isLetterOrNumber()) {
        ++start;
    }
    out = out.mid(start);
    return out.isEmpty() ? fallback : out;
}

QStringList AppLogUploader::pendingFiles(const QString& directory,
                                         const std::optional<QString>& currentFile) {
    const QDir dir(directory);
    // Made absolute because the comparison below is on text; a relative path to the file still
    // being written would otherwise not be recognised.
    const QString current = currentFile ? QFileInfo(*currentFile).absoluteFilePath() : QString();
    QStringList result;
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("app-*.ndjson")},
                          QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : entries) {
        const QString path = info.absoluteFilePath();
        if (info.isSymLink() || !info.isFile() || path == current ||
            QFileInfo::exists(path + kMarkerSuffix)) {
            continue;
        }
        result.append(path);
    }
    // Sorting by path gives a fixed order, so the per-call limit takes the same files first each
    // time; names that sort by time go oldest first.
    std::sort(result.begin(), result.end());
    return result;
}

// Compresses in a single call, with input and output wholly in memory.
QByteArray AppLogUploader::gzip(const QByteArray& data) {
    z_stream stream{};
    // windowBits 15 + 16: zlib writes the standard gzip header and trailer.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    QByteArray out;
    // deflateBound gives the worst-case size for these settings, so one deflate call with Z_FINISH
    // has room to reach the end of the stream.
    out.resize(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    const auto written = static_cast<qsizetype>(stream.total_out);
    // The stream is freed before the result is checked, so the error path does not leak it;
    // total_out is read beforehand.
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    // Cuts the worst-case buffer down to the bytes really written.
    out.resize(written);
    return out;
}

QCoro::Task<int> AppLogUploader::uploadPendingLogs(QString accessToken, QString apiBaseUrl,
                                                   QString deviceId,
                                                   std::optional<QString> logDirectory,
                                                   std::optional<QString> currentFile,
                                                   std::optional<QString> scopeToken) {
    const QString baseUrl = apiBaseUrl.trimmed();
    const QString token = accessToken.trimmed();
    const QString scope = scopeToken.value_or(QString()).trimmed();
    // Missing settings count as nothing to do, not as an error: the caller gets 0, the same as
    // when no file is pending.
    if (baseUrl.isEmpty() || token.isEmpty() || !logDirectory ||
        !QFileInfo(*logDirectory).isDir()) {
        co_return 0;
    }
    const QString device = sanitizeDeviceId(deviceId);
    if (!QFileInfo(*logDirectory).isReadable()) {
        co_return 0;
    }
    const QStringList pending = pendingFiles(*logDirectory, currentFile);
    int shipped = 0;
    // The limit counts attempts, not successes: with a limit of 2 and three pending files, the
    // third waits for a later call even if the first one fails.
    const int count = std::min<int>(m_limits.maxFilesPerCall, pending.size());
    for (int i = 0; i < count; ++i) {
        const QString path = pending.at(i);
        const bool ok = co_await ship(path, baseUrl, token, device, scope);
        if (ok) {
            ++shipped;
        }
    }
    co_return shipped;
}

QCoro::Task<bool> AppLogUploader::ship(QString path, QString baseUrl, QString accessToken,
                                       QString deviceId, QString scopeToken) {
    const QString fileName = QFileInfo(path).fileName();
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qCInfo(lcLogUpload) << "cannot read" << fileName;
            co_return false;
        }
        const QByteArray compressed = gzip(file.readAll());
        file.close();

        // Trailing slashes are dropped so that joining the path below does not produce a double
        // slash.
        QString base = baseUrl;
        while (base.endsWith(u'/')) {
            base.chop(1);
        }
        // A scope token changes two things together: the endpoint asked here and the extra cookie
        // added below.
        const QUrl presignUrl(base + (scopeToken.isEmpty()
                                          ? QStringLiteral("/logs/presign")
                                          : QStringLiteral("/bundles/logs/presign")));
        nlohmann::ordered_json body;
        body["deviceId"] = deviceId.toStdString();
        body["objectName"] = (fileName + QStringLiteral(".gz")).toStdString();
        // The hash covers the compressed bytes, which are what the PUT sends, not the log text.
        body["sha256"] =
            QCryptographicHash::hash(compressed, QCryptographicHash::Sha256).toHex().toStdString();
        QByteArray cookie = "access_token=" + accessToken.toUtf8();
        if (!scopeToken.isEmpty()) {
            cookie += "; scope_token=" + scopeToken.toUtf8();
        }
        QNetworkRequest presign(presignUrl);
        presign.setRawHeader("Content-Type", "application/json");
        presign.setRawHeader("Cookie", cookie);
        const QByteArray presignBody = QByteArray::fromStdString(body.dump());
        const QByteArray postVerb("POST");
        const HttpResult answer =
            co_await send(m_manager.get(), presign, postVerb, presignBody, m_limits.presignTimeout);
        if (answer.status < 200 || answer.status > 299) {
            qCInfo(lcLogUpload) << "presign refused for" << fileName << "status" << answer.status;
            co_return false;
        }
        // With exceptions off, a malformed answer yields a discarded value, which fails the
        // is_object test below, so bad JSON and a missing URL are handled alike.
        const auto reply = nlohmann::ordered_json::parse(answer.body.toStdString(), nullptr,
                                                         /*allow_exceptions=*/false);
        if (!reply.is_object() || !reply.contains("url") || !reply["url"].is_string() ||
            reply["url"].get<std::string>().empty()) {
            qCInfo(lcLogUpload) << "presign answer without an upload URL for" << fileName;
            co_return false;
        }
        const QUrl target(QString::fromStdString(reply["url"].get<std::string>()));
        // Compared with the presign URL, so the scheme the service was reached by decides whether
        // plain http is acceptable.
        if (!isAllowedTarget(target, presignUrl)) {
            qCWarning(lcLogUpload)
                << "refused upload target scheme" << target.scheme() << "for" << fileName;
            co_return false;
        }
        // A new request without the cookie: the upload host is named by the answer, and the
        // session tokens are not sent to it.
        QNetworkRequest put(target);
        put.setRawHeader("Content-Type", "application/gzip");
        const QByteArray putVerb("PUT");
        const HttpResult uploaded =
            co_await send(m_manager.get(), put, putVerb, compressed, m_limits.uploadTimeout);
        if (uploaded.status < 200 || uploaded.status > 299) {
            qCInfo(lcLogUpload) << "upload refused for" << fileName << "status" << uploaded.status;
            co_return false;
        }
        // A marker that cannot be written only means the file goes again next time.
        QFile marker(path + kMarkerSuffix);
        marker.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The file counts as shipped even when its marker could not be created.
        co_return true;
    } catch (const std::exception&) {
        // Only the file name: messages may echo URLs with signatures.
        qCInfo(lcLogUpload) << "upload failed for" << fileName;
        co_return false;
    }
}

} // namespace ostrel
