/*
 * Uploads finished log files under one device id for the whole run. install() hooks shipPending()
 * to the session end; shipPending() settles the id on first use, raises the in-flight flag and
 * hands token, id and log paths to the uploader. An overlapping call sees the flag and returns 0.
 */
#include "ostrel_app/services/session_log_shipper.h"

#include "ostrel_app/core/app_environment.h"
#include "ostrel_app/core/telemetry/app_telemetry.h"

#include <QLoggingCategory>
#include <QSettings>

Q_DECLARE_LOGGING_CATEGORY(lcLogUpload)

namespace ostrel {

const Provider<std::shared_ptr<SessionLogShipper>>
    sessionLogShipperProvider("sessionLogShipperProvider", MustOverride{});

namespace {
QString generateDeviceId(const QDateTime& now) {
    // Milliseconds scaled to microseconds, then written in base 36: a clock at 1000 ms gives
    // 1000000, hence "app-linux-lfls".
    const qint64 micros = now.toMSecsSinceEpoch() * 1000;
    return QStringLiteral("app-linux-") + QString::number(micros, 36);
}
} // namespace

SessionLogShipper::SessionLogShipper(std::shared_ptr<QSettings> preferences,
                                     std::shared_ptr<AppLogUploader> uploader,
                                     SessionLogShipperOptions options)
    : m_preferences(std::move(preferences))
    , m_uploader(std::move(uploader))
    , m_options(std::move(options)) {
    if (!m_uploader) {
        m_uploader = std::make_shared<AppLogUploader>();
    }
    if (!m_options.now) {
        m_options.now = [] { return QDateTime::currentDateTimeUtc(); };
    }
    if (!m_options.logDirectory) {
        // Asked again at each shipment, so the paths are those in force then, not at construction.
        m_options.logDirectory = [] { return AppTelemetry::logDirectory(); };
    }
    if (!m_options.currentFile) {
        m_options.currentFile = [] { return AppTelemetry::logFile(); };
    }
}

SessionLogShipperOptions SessionLogShipper::defaultOptions() {
    SessionLogShipperOptions options;
    options.apiBaseUrl = AppEnvironment::apiBaseUrl();
    return options;
}

void SessionLogShipper::install() {
    // The hook holds a weak pointer so that it does not keep the shipper alive; once the shipper
    // is gone, it does nothing.
    std::weak_ptr<SessionLogShipper> weak = weak_from_this();
    AppTelemetry::setSessionEndHook([weak]() -> QCoro::Task<> {
        if (auto self = weak.lock()) {
            co_await self->shipPending();
        }
    });
}

QString SessionLogShipper::resolveDeviceId() {
    // Desktop builds have no native device identifier.
    if (m_preferences) {
        const QString stored = m_preferences->value(kDeviceIdKey).toString();
        if (!stored.isEmpty() && m_preferences->status() == QSettings::NoError) {
            return stored;
        }
    }
    const QString generated = generateDeviceId(m_options.now());
    if (m_preferences) {
        m_preferences->setValue(kDeviceIdKey, generated);
        // sync() writes the value out and updates status(), so the check has to come after it.
        m_preferences->sync();
        if (m_preferences->status() != QSettings::NoError) {
            qCInfo(lcLogUpload) << "device id not stored: preferences unavailable";
        }
    }
    return generated;
}

QCoro::Task<int> SessionLogShipper::shipPending() {
    // Keep ourselves alive across the await: the hook may outlive the last other owner.
    const std::shared_ptr<SessionLogShipper> self = shared_from_this();
    if (!m_deviceId) {
        m_deviceId = resolveDeviceId();
    }
    if (m_inFlight) {
        co_return 0;
    }
    // No await lies between the check and this line, so a second call on the same thread cannot
    // slip in.
    m_inFlight = true;
    int shipped = 0;
    try {
        const std::shared_ptr<AppLogUploader> uploader = m_uploader;
        shipped = co_await uploader->uploadPendingLogs(
            m_accessToken.value_or(QString()), m_options.apiBaseUrl, *m_deviceId,
            m_options.logDirectory(), m_options.currentFile(), std::nullopt);
    } catch (...) {
        // Swallowing the error lets control reach the reset below; otherwise the flag would stay
        // set and later calls would return 0.
        shipped = 0;
    }
    m_inFlight = false;
    co_return shipped;
}

} // namespace ostrel
