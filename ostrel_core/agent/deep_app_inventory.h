/*
 * Defines the value types that hold a decoded application inventory, nested from one result down
 * to single permissions and matches. Missing data follows two conventions: plain members fall back
 * to "", 0, false or an empty list, while std::optional members record that a value was absent or
 * unusable. Code that needs to tell "no" from "not reported" can do so just for the optional ones.
 * Equality is defaulted in each type, so a new member joins the comparison by itself but still has
 * to be read in the matching fromMap.
 */
#pragma once

// The application inventory carried in an analysis answer. The app only carries it; nothing
// here is interpreted.

#include "ostrel_core/agent/json_object.h"
#include "ostrel_core/agent/json_readers.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace ostrel {

// Both flags are false when their key is missing, so false is not proof that the sender said so.
struct InstalledAppPermission {
    QString category;
    QString name;
    bool isGranted = false;
    bool isSensitive = false;

    static InstalledAppPermission fromMap(const json::Json& map);
    bool operator==(const InstalledAppPermission&) const = default;
};

// The fields common to both kinds of inventory entry; DeepAppInventoryItem inherits them, and one
// shared reader fills them for both.
struct InstalledAppInventoryItem {
    QString origin;
    // True if the map says so or if origin is "system_app".
    bool isSystemApp = false;
    // True if the map says so or if origin is "unknown".
    bool isUnknownOrigin = false;
    QString appName;
    QString packageName;
    QString versionName;
    QString installerPackageName;
    QString sourcePackageName;
    // 0 also stands for a missing or unreadable code.
    qint64 versionCode = 0;
    bool isFromGooglePlayStore = false;
    bool isLikelySideloaded = false;
    QList<InstalledAppPermission> permissions;

    static InstalledAppInventoryItem fromMap(const json::Json& map);
    bool operator==(const InstalledAppInventoryItem&) const = default;
};

// The members are independent: no rule ties a missing hash to a present unavailableReason, so a
// reader must check each one.
struct ApkHashes {
    std::optional<QString> md5;
    std::optional<QString> sha1;
    std::optional<QString> sha256;
    std::optional<QString> hashedAt;
    std::optional<QString> unavailableReason;
    std::optional<qint64> apkSizeBytes;

    static ApkHashes fromMap(const json::Json& map);
    bool operator==(const ApkHashes&) const = default;
};

struct SignatureInfo {
    // Null and empty entries are dropped while reading, so an index here need not match the
    // position in the sent array.
    QStringList certSha256;
    bool hasTestKeys = false;
    bool isLikelyRepackaged = false;
    std::optional<QString> signatureSchemeVersion;
    std::optional<QString> unavailableReason;

    static SignatureInfo fromMap(const json::Json& map);
    bool operator==(const SignatureInfo&) const = default;
};

struct AppClassification {
    bool isSystemApp = false;
    bool isUpdatedSystemApp = false;
    bool hasAutoStart = false;
    bool runsInBackground = false;
    // Carried as sent, not computed from the SDK numbers below, so it may be absent while they are
    // present.
    std::optional<bool> isOutdated;
    std::optional<qint64> targetSdkVersion;
    std::optional<qint64> targetSdkLag;
    std::optional<qint64> outdatedSdkThreshold;
    std::optional<qint64> platformSdkVersion;

    static AppClassification fromMap(const json::Json& map);
    bool operator==(const AppClassification&) const = default;
};

// Numbers are stored as sent, with no unit conversion. Three separate reasons exist because
// network, battery and the metrics as a whole can each be reported as unavailable.
struct AppUsageMetrics {
    // One number per sent entry; the length is not checked, so test it before indexing by hour.
    QList<qint64> hourlyDistribution;
    std::optional<qint64> totalForegroundMs;
    std::optional<qint64> launchCount;
    std::optional<qint64> lastTimeUsed;
    std::optional<qint64> mobileBytes;
    std::optional<qint64> wifiBytes;
    // The one real-number field of the inventory, and the one whose bad text makes decoding throw.
    std::optional<double> batteryMah;
    std::optional<QString> networkUnavailableReason;
    std::optional<QString> batteryUnavailableReason;
    std::optional<QString> unavailableReason;

    static AppUsageMetrics fromMap(const json::Json& map);
    bool operator==(const AppUsageMetrics&) const = default;
};

struct RiskyPermissionCombo {
    QString name;
    QString severity;
    QStringList permissions;
    QStringList capabilities;
    // Present just when the sender gave a string, which may be empty.
    std::optional<QString> basis;

    static RiskyPermissionCombo fromMap(const json::Json& map);
    bool operator==(const RiskyPermissionCombo&) const = default;
};

struct MalwareFamilyMatch {
    QString family;
    QString category;
    // Free text as sent, not a number and not checked against known levels.
    QString confidence;
    QStringList reasons;
    QStringList evidence;

    static MalwareFamilyMatch fromMap(const json::Json& map);
    bool operator==(const MalwareFamilyMatch&) const = default;
};

struct YaraRuleMatch {
    QString rule;
    QStringList tags;
    std::optional<QString> ruleNamespace; // key "namespace"
    std::optional<QString> stringId;
    std::optional<QString> path;
    std::optional<qint64> offset;

    static YaraRuleMatch fromMap(const json::Json& map);
    bool operator==(const YaraRuleMatch&) const = default;
};

// fromMap initialises this by position, so the member order is part of the contract.
struct DeepInventoryError {
    QString packageName;
    QString message;

    static DeepInventoryError fromMap(const json::Json& map);
    bool operator==(const DeepInventoryError&) const = default;
};

// Adds the deep scan's findings to the inherited fields. The defaulted equality compares the
// inherited part too.
struct DeepAppInventoryItem : InstalledAppInventoryItem {
    ApkHashes apkHashes;
    SignatureInfo signature;
    QList<RiskyPermissionCombo> riskyPermissionCombos;
    QList<MalwareFamilyMatch> malwareFamilyMatches;
    QList<YaraRuleMatch> yaraMatches;
    AppClassification classification;
    AppUsageMetrics usageMetrics;
    // The item's own figure, separate from the one in apkHashes; the two may differ or be absent
    // independently.
    std::optional<qint64> apkSizeBytes;
    std::optional<qint64> firstInstallTime;
    std::optional<qint64> lastUpdateTime;

    static DeepAppInventoryItem fromMap(const json::Json& map);
    bool operator==(const DeepAppInventoryItem&) const = default;
};

// Has no fromMap of its own: DeepAppInventoryResult fills it by position, so keep `granted` before
// `reason`.
struct UsageAccess {
    bool granted = false;
    std::optional<QString> reason;

    bool operator==(const UsageAccess&) const = default;
};

struct DeepAppInventoryResult {
    QString status;
    QList<DeepAppInventoryItem> items;
    // Errors are listed beside the items, so a result can hold both and a non-empty list does not
    // mean that items is empty.
    QList<DeepInventoryError> collectionErrors;
    UsageAccess usageAccess;
    // Left as text; no time is parsed here, so an ill-formed value goes through unnoticed.
    std::optional<QString> startedAt;
    std::optional<QString> completedAt;
    // Kept as sent; the posture proper is decoded from the analysis answer.
    std::optional<JsonObject> systemPosture;

    // Throws AgentDecodeError for non-numeric text in a real-number field.
    static DeepAppInventoryResult fromMap(const json::Json& map);
    bool operator==(const DeepAppInventoryResult&) const = default;
};

} // namespace ostrel
