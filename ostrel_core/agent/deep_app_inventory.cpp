/*
 * Decodes the application inventory from JSON into plain records. DeepAppInventoryResult::fromMap
 * is the root: it reads the item list, each item reads its nested objects and lists, and
 * readRecords does the looping for the lists. Nested objects pass through readMap first, so one
 * that is not an object decodes as empty and leaves defaults instead of failing. Decoding is
 * lenient throughout except for batteryMah, whose reader can throw and so abandon the whole
 * result.
 */
#include "ostrel_core/agent/deep_app_inventory.h"

#include "ostrel_core/agent/inventory_readers.h"

#include <nlohmann/json.hpp>

namespace ostrel {

using namespace inventory;

namespace {

// Works for a type with a static fromMap taking Json. readList drops entries that are not objects,
// so the result can be shorter than the array: an object, a number and a null give one record. A
// value that is not an array gives an empty list.
template <typename Record> QList<Record> readRecords(const Json& map, const char* key) {
    QList<Record> out;
    for (const auto& entry : readList(json::member(map, key))) {
        out.append(Record::fromMap(entry));
    }
    return out;
}

// Shared by the plain and the deep item; it takes the base type, so a deep item passes itself and
// gets its inherited fields filled.
void readInstalledApp(InstalledAppInventoryItem& item, const Json& map) {
    // Read before the flags below, which are derived from it as well as from their own keys.
    item.origin = str(map, "origin");
    // Either source is enough: origin "system_app" sets the flag even when the map says false. The
    // origin comparison is case-sensitive.
    item.isSystemApp = toBool(map, "isSystemApp") || item.origin == QLatin1String("system_app");
    item.isUnknownOrigin =
        toBool(map, "isUnknownOrigin") || item.origin == QLatin1String("unknown");
    item.appName = str(map, "appName");
    item.packageName = str(map, "packageName");
    item.versionName = str(map, "versionName");
    item.installerPackageName = str(map, "installerPackageName");
    item.sourcePackageName = str(map, "sourcePackageName");
    // Becomes 0 when absent or unreadable, so 0 does not tell a real code from a missing one.
    item.versionCode = toInt(map, "versionCode");
    item.isFromGooglePlayStore = toBool(map, "isFromGooglePlayStore");
    item.isLikelySideloaded = toBool(map, "isLikelySideloaded");
    item.permissions = readRecords<InstalledAppPermission>(map, "permissions");
}

} // namespace

InstalledAppPermission InstalledAppPermission::fromMap(const Json& map) {
    InstalledAppPermission p;
    p.category = str(map, "category");
    p.name = str(map, "name");
    p.isGranted = toBool(map, "isGranted");
    p.isSensitive = toBool(map, "isSensitive");
    return p;
}

InstalledAppInventoryItem InstalledAppInventoryItem::fromMap(const Json& map) {
    InstalledAppInventoryItem item;
    readInstalledApp(item, map);
    return item;
}

// Empty text counts as absent in these string fields, so a hash sent as "" looks the same as one
// not sent.
ApkHashes ApkHashes::fromMap(const Json& map) {
    ApkHashes h;
    h.md5 = strOrNull(map, "md5");
    h.sha1 = strOrNull(map, "sha1");
    h.sha256 = strOrNull(map, "sha256");
    h.hashedAt = strOrNull(map, "hashedAt");
    h.unavailableReason = strOrNull(map, "unavailableReason");
    h.apkSizeBytes = intOrNull(map, "apkSizeBytes");
    return h;
}

// The two flags read as false when they are missing, so false can also mean "not reported";
// unavailableReason may then carry the explanation.
SignatureInfo SignatureInfo::fromMap(const Json& map) {
    SignatureInfo s;
    s.certSha256 = stringList(map, "certSha256");
    s.hasTestKeys = toBool(map, "hasTestKeys");
    s.isLikelyRepackaged = toBool(map, "isLikelyRepackaged");
    s.signatureSchemeVersion = strOrNull(map, "signatureSchemeVersion");
    s.unavailableReason = strOrNull(map, "unavailableReason");
    return s;
}

AppClassification AppClassification::fromMap(const Json& map) {
    AppClassification c;
    c.isSystemApp = toBool(map, "isSystemApp");
    c.isUpdatedSystemApp = toBool(map, "isUpdatedSystemApp");
    c.hasAutoStart = toBool(map, "hasAutoStart");
    c.runsInBackground = toBool(map, "runsInBackground");
    // Keeps three states, unlike the flags above: true, false, and absent when the value is
    // neither a boolean nor text spelling one.
    c.isOutdated = boolOrNull(map, "isOutdated");
    c.targetSdkVersion = intOrNull(map, "targetSdkVersion");
    c.targetSdkLag = intOrNull(map, "targetSdkLag");
    c.outdatedSdkThreshold = intOrNull(map, "outdatedSdkThreshold");
    c.platformSdkVersion = intOrNull(map, "platformSdkVersion");
    return c;
}

AppUsageMetrics AppUsageMetrics::fromMap(const Json& map) {
    AppUsageMetrics u;
    // Keeps one slot per array entry, with 0 for what cannot be read, so positions stay aligned:
    // [5, null, "7"] gives 5, 0, 7.
    u.hourlyDistribution = intList(json::member(map, "hourlyDistribution"));
    u.totalForegroundMs = intOrNull(map, "totalForegroundMs");
    u.launchCount = intOrNull(map, "launchCount");
    u.lastTimeUsed = intOrNull(map, "lastTimeUsed");
    u.mobileBytes = intOrNull(map, "mobileBytes");
    u.wifiBytes = intOrNull(map, "wifiBytes");
    // Numeric text such as "12.5" is accepted, but other text throws AgentDecodeError. Nothing
    // here catches it, so it ends the decoding of the entire inventory.
    u.batteryMah = doubleOrNull(map, "batteryMah");
    u.networkUnavailableReason = strOrNull(map, "networkUnavailableReason");
    u.batteryUnavailableReason = strOrNull(map, "batteryUnavailableReason");
    u.unavailableReason = strOrNull(map, "unavailableReason");
    return u;
}

RiskyPermissionCombo RiskyPermissionCombo::fromMap(const Json& map) {
    RiskyPermissionCombo r;
    r.name = str(map, "name");
    r.severity = str(map, "severity");
    r.permissions = stringList(map, "permissions");
    r.capabilities = stringList(map, "capabilities");
    // Differs from strOrNull in two ways: an empty string stays present, and a number or other
    // non-string is treated as absent instead of being turned into text.
    if (const auto& basis = json::member(map, "basis"); basis.is_string()) {
        r.basis = json::textForm(basis);
    }
    return r;
}

MalwareFamilyMatch MalwareFamilyMatch::fromMap(const Json& map) {
    MalwareFamilyMatch m;
    m.family = str(map, "family");
    m.category = str(map, "category");
    m.confidence = str(map, "confidence");
    m.reasons = stringList(map, "reasons");
    m.evidence = stringList(map, "evidence");
    return m;
}

YaraRuleMatch YaraRuleMatch::fromMap(const Json& map) {
    YaraRuleMatch y;
    y.rule = str(map, "rule");
    y.tags = stringList(map, "tags");
    // The key is a C++ keyword, hence the different field name.
    y.ruleNamespace = strOrNull(map, "namespace");
    y.stringId = strOrNull(map, "stringId");
    y.path = strOrNull(map, "path");
    y.offset = intOrNull(map, "offset");
    return y;
}

DeepInventoryError DeepInventoryError::fromMap(const Json& map) {
    // Filled by position, so this order must match the member order of DeepInventoryError; both
    // are strings, and a swap would still compile.
    return {str(map, "packageName"), str(map, "message")};
}

DeepAppInventoryItem DeepAppInventoryItem::fromMap(const Json& map) {
    DeepAppInventoryItem item;
    readInstalledApp(item, map);
    item.apkHashes = ApkHashes::fromMap(readMap(map, "apkHashes"));
    item.signature = SignatureInfo::fromMap(readMap(map, "signature"));
    item.riskyPermissionCombos = readRecords<RiskyPermissionCombo>(map, "riskyPermissionCombos");
    item.malwareFamilyMatches = readRecords<MalwareFamilyMatch>(map, "malwareFamilyMatches");
    item.yaraMatches = readRecords<YaraRuleMatch>(map, "yaraMatches");
    item.classification = AppClassification::fromMap(readMap(map, "classification"));
    item.usageMetrics = AppUsageMetrics::fromMap(readMap(map, "usageMetrics"));
    // Taken from the item's own map and independent of apkHashes.apkSizeBytes; both are kept as
    // sent and are not reconciled.
    item.apkSizeBytes = intOrNull(map, "apkSizeBytes");
    item.firstInstallTime = intOrNull(map, "firstInstallTime");
    item.lastUpdateTime = intOrNull(map, "lastUpdateTime");
    return item;
}

DeepAppInventoryResult DeepAppInventoryResult::fromMap(const Json& map) {
    DeepAppInventoryResult r;
    r.status = str(map, "status");
    r.items = readRecords<DeepAppInventoryItem>(map, "items");
    // The keys at this level with underscores differ in style from the camel-case ones inside the
    // items; both must match the sender exactly.
    r.collectionErrors = readRecords<DeepInventoryError>(map, "collection_errors");
    const Json usage = readMap(map, "usage_access");
    // Also filled by position: granted, then reason.
    r.usageAccess = {toBool(usage, "granted"), strOrNull(usage, "reason")};
    r.startedAt = strOrNull(map, "started_at");
    r.completedAt = strOrNull(map, "completed_at");
    // Without the member the field stays absent. Once hasMember accepts the key, a value that is
    // not an object becomes a present but empty JsonObject.
    if (json::hasMember(map, "system_posture")) {
        r.systemPosture = JsonObject(readMap(map, "system_posture"));
    }
    return r;
}

} // namespace ostrel
