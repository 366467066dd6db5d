#pragma once

// Ships finished telemetry files: gzip, ask the service for a presigned URL, PUT the bytes there,
// then leave a ".uploaded" marker beside the file.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace ostrel {

struct AppLogUploadLimits {
    std::chrono::milliseconds presignTimeout = std::chrono::seconds(15);
    std::chrono::milliseconds uploadTimeout = std::chrono::seconds(120);
    int maxFilesPerCall = 5;
};

class AppLogUploader {
public:
    explicit AppLogUploader(AppLogUploadLimits limits = {});
    ~AppLogUploader();
    AppLogUploader(const AppLogUploader&) = delete;
    AppLogUploader& operator=(const AppLogUploader&) = delete;

    // Number of files shipped; 0 on any early exit. Failures stay local to one file, which then
    // stays pending for the next call. The uploader must outlive the returned task.
    QCoro::Task<int> uploadPendingLogs(QString accessToken, QString apiBaseUrl, QString deviceId,
                                       std::optional<QString> logDirectory,
                                       std::optional<QString> currentFile,
                                       std::optional<QString> scopeToken = std::nullopt);

    static QString sanitizeDeviceId(const QString& deviceId);
    // "app-*.ndjson" plain files without a marker, except the current one, oldest first.
    static QStringList pendingFiles(const QString& directory,
                                    const std::optional<QString>& currentFile);
    // gzip (level 6, standard header); throws std::runtime_error when zlib fails.
    static QByteArray gzip(const QByteArray& data);

private:
    QCoro::Task<bool> ship(QString path, QString baseUrl, QString accessToken, QString deviceId,
                           QString scopeToken);

    AppLogUploadLimits m_limits;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

} // namespace ostrel
