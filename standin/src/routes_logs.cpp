// Telemetry log upload: a presign call hands out a one-time upload URL on this service; the PUT
// to it stores the gzip file once its SHA-256 matches the one announced.

#include "standin/src/service.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>

namespace ostrel::standin {

namespace {

// Fifteen minutes in seconds, also sent to the client as expiresIn.
constexpr int kUploadLifetimeSec = 900;
// 64 MiB, or 67108864 bytes. A body of exactly this size is still accepted.
constexpr qsizetype kMaxUploadBytes = 64 * 1024 * 1024;

} // namespace

// One handler serves the four presign routes. They differ in the access they ask for and in
// whether the path marks the upload as a bundle.
void Service::registerLogRoutes() {
    add("POST", "/api/v1/logs/presign", Access::User, &Service::presignLog);
    add("POST", "/api/v1/bundles/logs/presign", Access::UserOrScope, &Service::presignLog);
    add("POST", "/api/v1/scoped-analysis/logs/presign", Access::Scope, &Service::presignLog);
    add("POST", "/api/v1/scoped-analysis/bundles/logs/presign", Access::Scope,
        &Service::presignLog);
    // The upload URL itself is the capability, as with a presigned storage URL.
    add("PUT", "/api/v1/uploads/logs/{upload}", Access::Public, &Service::uploadLog);
}

// Checks the announced names and hash and remembers them under a random id. uploadLog later relies
// on these values alone and takes nothing but the id and the bytes from the PUT.
Reply Service::presignLog(Context& ctx) {
    // The device id becomes a directory name in uploadLog. It has no slashes and starts with a
    // letter or digit, so "." and ".." cannot match. The limit is 128 characters.
    static const QRegularExpression devicePattern(
        QStringLiteral(R"(^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$)"));
    static const QRegularExpression objectPattern(
        QStringLiteral(R"(^[A-Za-z0-9][A-Za-z0-9._-]{0,200}\.gz$)"));
    // Lowercase digits only, since uploadLog compares the hash as plain text.
    static const QRegularExpression shaPattern(QStringLiteral("^[0-9a-f]{64}$"));
    const Json body = ctx.body();
    const QString deviceId = qstr(body.value("deviceId", Json()));
    const QString objectName = qstr(body.value("objectName", Json()));
    const QString sha256 = qstr(body.value("sha256", Json()));
    if (!devicePattern.match(deviceId).hasMatch()) {
        throw ApiError{400, text(ctx.lang, "logs.device_invalid")};
    }
    // The pattern allows dots inside a name, so "a..b.gz" would pass it and is refused by the
    // second test.
    if (!objectPattern.match(objectName).hasMatch() || objectName.contains(QLatin1String(".."))) {
        throw ApiError{400, text(ctx.lang, "logs.object_invalid")};
    }
    if (!shaPattern.match(sha256).hasMatch()) {
        throw ApiError{400, text(ctx.lang, "logs.sha_invalid")};
    }
    // Each presign call clears out expired entries, which keeps unused URLs from piling up.
    for (auto it = m_uploads.begin(); it != m_uploads.end();) {
        it = it->second.expires <= now() ? m_uploads.erase(it) : std::next(it);
    }
    const QString uploadId = randomHex(24);
    // The bundle flag comes from the request path: ".../bundles/logs/presign" sets it,
    // "/api/v1/logs/presign" does not.
    m_uploads[uploadId] = PendingUpload{ctx.userId,
                                        deviceId,
                                        objectName,
                                        sha256.toLatin1(),
                                        ctx.req.path.contains(QLatin1String("/bundles/")),
                                        now().addSecs(kUploadLifetimeSec)};
    return Reply::json(
        {{"url", sstr(ctx.req.origin() + QStringLiteral("/api/v1/uploads/logs/") + uploadId)},
         {"expiresIn", kUploadLifetimeSec}});
}

// Stores the body once it matches what was announced. The entry is removed only after the file is
// written, so after a failed check or write the same URL can be tried again until it expires.
Reply Service::uploadLog(Context& ctx) {
    const auto found = m_uploads.find(ctx.params.value(0));
    if (found == m_uploads.end() || found->second.expires <= now() ||
        !userById(found->second.userId)) {
        throw ApiError{404, text(ctx.lang, "logs.upload_unknown")};
    }
    const QByteArray& data = ctx.req.body;
    if (data.size() > kMaxUploadBytes) {
        throw ApiError{413, text(ctx.lang, "logs.too_large")};
    }
    // The two bytes that open every gzip stream.
    if (!data.startsWith("\x1f\x8b")) {
        throw ApiError{400, text(ctx.lang, "logs.not_gzip")};
    }
    if (sha256Hex(data) != found->second.sha256) {
        throw ApiError{400, text(ctx.lang, "logs.checksum_mismatch")};
    }
    // A copy, because the entry is erased below while its fields are still needed for the record
    // and the reply.
    const PendingUpload upload = found->second;
    const QString dir =
        QDir(m_store.dataDir())
            .filePath(QStringLiteral("logs/%1/%2")
                          .arg(QString::fromStdString(upload.userId), upload.deviceId));
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an existing file of that name untouched.
    QSaveFile out(QDir(dir).filePath(upload.objectName));
    // The order matters: the directory must exist before open, and the chain stops at the first
    // step that fails.
    if (!QDir().mkpath(dir) || !out.open(QIODevice::WriteOnly) || out.write(data) < 0 ||
        !out.commit()) {
        qCWarning(lcStandin).noquote() << "cannot store an uploaded log:" << out.errorString();
        throw ApiError{500, QStringLiteral("The service could not store the file")};
    }
    m_uploads.erase(found);
    m_store.state()["logs"].push_back({{"userId", upload.userId},
                                       {"deviceId", sstr(upload.deviceId)},
                                       {"objectName", sstr(upload.objectName)},
                                       {"sha256", upload.sha256.toStdString()},
                                       {"size", data.size()},
                                       {"bundle", upload.bundle},
                                       {"uploadedAt", sstr(nowIso())}});
    persist();
    return Reply::json(
        {{"result", {{"objectName", sstr(upload.objectName)}, {"size", data.size()}}}});
}

} // namespace ostrel::standin
