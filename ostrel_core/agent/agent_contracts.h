#pragma once

// Records exchanged with the device agent. Every reader is tolerant: a missing or mistyped value
// gives the field's default and decoding never fails, except for a non-numeric text in a real-
// number field of the inventory or the posture (AgentDecodeError).

#include "ostrel_core/agent/agent_enums.h"
#include "ostrel_core/agent/json_object.h"
#include "ostrel_core/agent/json_readers.h"
#include "ostrel_core/agent/scan_run_state.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace ostrel {

struct DeepAppInventoryResult;
struct SystemSecurityPosture;

struct AgentCapability {
    QString key;
    bool available = false;
    std::optional<QString> reason;
    std::optional<QString> version;

    // A boolean value is the availability alone; anything else is read as an object.
    static AgentCapability fromJson(const QString& key, const json::Json& value);
    static AgentCapability unavailable(const QString& key,
                                       std::optional<QString> reason = std::nullopt);
    json::Json toJson() const;

    bool operator==(const AgentCapability&) const = default;
};

// Capabilities in the order the agent sent them.
class AgentCapabilities {
public:
    AgentCapabilities() = default;
    explicit AgentCapabilities(QList<AgentCapability> entries);

    static AgentCapabilities fromJson(const json::Json& value);
    // What the app assumes when it cannot reach an agent.
    static AgentCapabilities unsupported(const QString& reason);
    json::Json toJson() const;

    const QList<AgentCapability>& entries() const { return m_entries; }
    // The stored capability, or an unavailable one with that key.
    AgentCapability operator[](const QString& key) const;

    AgentCapability desktopAgent() const;
    AgentCapability fullAnalysis() const;
    AgentCapability androidNativeServices() const;
    AgentCapability clamav() const;
    bool canRunFullAnalysis() const;

    bool operator==(const AgentCapabilities&) const = default;

private:
    QList<AgentCapability> m_entries;
};

struct AgentHealth {
    AgentRunStatus status = AgentRunStatus::unavailable;
    std::optional<QString> lastError;
    AgentCapabilities capabilities;

    static AgentHealth fromJson(const json::Json& value);
    static AgentHealth unavailable(const QString& reason);

    bool operator==(const AgentHealth&) const = default;
};

struct BundleStatus {
    bool available = false;
    std::optional<QString> filename;
    std::optional<qint64> sizeBytes;

    static BundleStatus fromJson(const json::Json& value);

    bool operator==(const BundleStatus&) const = default;
};

struct AgentDeviceInfo {
    // The device id used towards the service.
    QString hostname = QStringLiteral("unknown");
    QString os = QStringLiteral("unknown");
    QString osVersion = QStringLiteral("unknown");
    QString architecture = QStringLiteral("unknown");
    QString cpu = QStringLiteral("Unknown");
    qint64 totalRamMb = 0;
    qint64 availableRamMb = 0;
    QString diskTotal = QStringLiteral("Unknown");
    QString diskFree = QStringLiteral("Unknown");

    static AgentDeviceInfo fromJson(const json::Json& value);

    bool operator==(const AgentDeviceInfo&) const = default;
};

struct AgentNetworkInterface {
    QString name;
    QStringList addresses;
    bool isLoopback = false;

    static AgentNetworkInterface fromJson(const json::Json& value);

    bool operator==(const AgentNetworkInterface&) const = default;
};

struct AgentNetworkInfo {
    QString hostname;
    QStringList localIps;
    QList<AgentNetworkInterface> interfaces;

    static AgentNetworkInfo fromJson(const json::Json& value);

    bool operator==(const AgentNetworkInfo&) const = default;
};

struct AgentFileHash {
    QString path;
    QString sha256;
    std::optional<QString> md5;
    qint64 sizeBytes = 0;
    std::optional<QDateTime> modifiedAt;
    std::optional<QDateTime> createdAt;
    // The microseconds below the millisecond of the two times (0..999).
    int modifiedAtMicros = 0;
    int createdAtMicros = 0;

    static AgentFileHash fromJson(const json::Json& value);

    bool operator==(const AgentFileHash&) const = default;
};

struct YaraMatch {
    QString path;
    QString rule;

    static YaraMatch fromJson(const json::Json& value);

    bool operator==(const YaraMatch&) const = default;
};

struct ClamavFinding {
    QString path;
    QString signature;

    static ClamavFinding fromJson(const json::Json& value);

    bool operator==(const ClamavFinding&) const = default;
};

struct AgentScanError {
    QString path;
    QString message = QStringLiteral("Unknown error");

    static AgentScanError fromJson(const json::Json& value);

    bool operator==(const AgentScanError&) const = default;
};

struct AgentThreatMatch {
    QString observable;
    QString source = QStringLiteral("unknown");

    static AgentThreatMatch fromJson(const json::Json& value);

    bool operator==(const AgentThreatMatch&) const = default;
};

struct AgentSecurityToolInfo {
    QString name = QStringLiteral("Unknown");
    QString category = QStringLiteral("unknown");
    QString vendor = QStringLiteral("Unknown");
    std::optional<QString> version;
    std::optional<QString> installDate;
    bool isActive = false;
    JsonObject configurations;

    static AgentSecurityToolInfo fromJson(const json::Json& value);
    json::Json toJson() const;

    bool operator==(const AgentSecurityToolInfo&) const = default;
};

struct AgentActiveConnection {
    QString ip;
    QString protocol;
    QString processName;
    QString status;
    QString domain;
    std::optional<qint64> port;

    static AgentActiveConnection fromJson(const json::Json& value);

    bool operator==(const AgentActiveConnection&) const = default;
};

struct AgentDomainObservation {
    QString domain;
    QStringList sources;
    QStringList browsers;

    static AgentDomainObservation fromJson(const json::Json& value);

    bool operator==(const AgentDomainObservation&) const = default;
};

struct AgentBrowserHistoryEntry {
    QString url;
    QString domain;
    QString browser;
    QString lastVisitAt;
    QString title;

    static AgentBrowserHistoryEntry fromJson(const json::Json& value);

    bool operator==(const AgentBrowserHistoryEntry&) const = default;
};

struct AgentNetworkObservables {
    QStringList activeIps;
    QStringList domains;
    QStringList urls;
    QStringList fileHashes;
    QList<AgentActiveConnection> connections;
    QList<AgentBrowserHistoryEntry> browserHistory;
    QList<AgentDomainObservation> domainSources;

    static AgentNetworkObservables fromJson(const json::Json& value);
    // Addresses, domains, URLs and file hashes together.
    qsizetype totalCount() const;

    bool operator==(const AgentNetworkObservables&) const = default;
};

// The file-scan part of an analysis.
struct AgentScanResult {
    QString scanId;
    ScanStatus status = ScanStatus::idle;
    QDateTime startedAt;
    std::optional<QDateTime> completedAt;
    // The microseconds below the millisecond of the two times (0..999).
    int startedAtMicros = 0;
    int completedAtMicros = 0;
    std::chrono::milliseconds duration{0};
    qint64 scannedFiles = 0;
    qint64 skippedFiles = 0;
    qint64 totalBytes = 0;
    QList<AgentFileHash> fileHashes;
    QList<AgentScanError> errors;
    QList<YaraMatch> yaraMatches;
    QList<ClamavFinding> clamavFindings;

    // `now` stands in for a missing start time.
    static AgentScanResult fromJson(const json::Json& value,
                                    const QDateTime& now = QDateTime::currentDateTime());
    QString totalBytesLabel() const;
    ScanResult toScanResult() const;

    bool operator==(const AgentScanResult&) const = default;
};

// One analysis as the agent answers it; also a row of the analysis history.
struct AgentAnalysisResult {
    QString analysisId;
    ScanStatus status = ScanStatus::idle;
    QDateTime startedAt;
    std::optional<QDateTime> completedAt;
    std::chrono::milliseconds duration{0};
    AgentNetworkObservables observables;
    QList<AgentThreatMatch> threatMatches;
    QList<AgentThreatMatch> hashMatches;
    QList<AgentScanError> collectionErrors;
    QList<AgentSecurityToolInfo> securityTools;
    std::optional<AgentScanResult> scanResult;
    JsonObject tiStats;
    // Shared read-only: both trees are large and never change after decoding.
    std::shared_ptr<const DeepAppInventoryResult> appInventory;
    std::shared_ptr<const SystemSecurityPosture> systemPosture;
    AnalysisType analysisType = AnalysisType::manual;
    AnalysisPeriodicity periodicity = AnalysisPeriodicity::none;

    // Throws AgentDecodeError only for non-numeric text in a real-number field of the inventory
    // or the posture.
    static AgentAnalysisResult fromJson(const json::Json& value,
                                        const QDateTime& now = QDateTime::currentDateTime());
    ScanResult toScanResult() const;
};

struct AgentScanRequest {
    // No paths: the agent's default device scope.
    QStringList paths;

    json::Json toJson() const;
};

// A random version-4 UUID in its 36-character text form.
QString newAnalysisId();

} // namespace ostrel
