#pragma once

// Ships finished telemetry files when the app session ends (and once at start-up), one
// shipment at a time, with the signed-in user's access token.

#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/services/app_log_uploader.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace ostrel {

struct SessionLogShipperOptions {
    // The service's built-in default; an overridden API base URL is not followed.
    QString apiBaseUrl;
    // Where the finished files are; default: the installed file sink's.
    std::function<std::optional<QString>()> logDirectory;
    std::function<std::optional<QString>()> currentFile;
    std::function<QDateTime()> now; // default: UTC now
};

class SessionLogShipper : public std::enable_shared_from_this<SessionLogShipper> {
public:
    static inline const QString kDeviceIdKey = QStringLiteral("ostrel.telemetry.device_id");

    // `preferences` may be null (no store: a fresh id each run, never stored).
    SessionLogShipper(std::shared_ptr<QSettings> preferences,
                      std::shared_ptr<AppLogUploader> uploader,
                      SessionLogShipperOptions options = defaultOptions());

    static SessionLogShipperOptions defaultOptions();

    // Registers shipPending as the telemetry session-end hook.
    void install();
    // Files shipped; 0 when a shipment is already running or anything failed.
    QCoro::Task<int> shipPending();
    QString resolveDeviceId();

    void setAccessToken(std::optional<QString> token) { m_accessToken = std::move(token); }
    const std::optional<QString>& accessToken() const { return m_accessToken; }
    bool isShipping() const { return m_inFlight; }

private:
    std::shared_ptr<QSettings> m_preferences;
    std::shared_ptr<AppLogUploader> m_uploader;
    SessionLogShipperOptions m_options;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_deviceId;
    bool m_inFlight = false;
};

// Supplied by the app entry; reading it without the override throws MustOverrideError.
extern const Provider<std::shared_ptr<SessionLogShipper>> sessionLogShipperProvider;

} // namespace ostrel
