/*
 * Turns the device agent's JSON replies into typed records, and a few records back into JSON. A
 * typical fromJson passes its value through asMap, looks up keys with member and converts them
 * with the json readers, so bad input ends in defaults. Larger records build smaller ones the same
 * way: an analysis decodes its observables, matches and optional scan, and arrays of objects go
 * through records. toScanResult then condenses a scan or an analysis into an id, a count and at
 * most one error.
 */
#include "ostrel_core/agent/agent_contracts.h"

#include "ostrel_core/agent/deep_app_inventory.h"
#include "ostrel_core/agent/format_bytes.h"
#include "ostrel_core/posture/system_security_posture.h"

#include <QUuid>

#include <nlohmann/json.hpp>

namespace ostrel {

using json::asBool;
using json::asDateTime;
using json::asInt;
using json::asList;
using json::asMap;
using json::asNullableInt;
using json::asString;
using json::asStringList;
using json::Json;
using json::member;

namespace {

// The fallback applies whenever asString yields nothing. Without one the result is an empty
// string, so a field with another default must pass that default in.
QString text(const Json& object, const char* key, const QString& fallback = {}) {
    return asString(member(object, key)).value_or(fallback);
}

// Entries that are not objects become records of defaults; none is dropped.
template <typename Record> QList<Record> records(const Json& object, const char* key) {
    QList<Record> out;
    for (const auto& entry : asList(member(object, key))) {
        out.append(Record::fromJson(entry));
    }
    return out;
}

// nlohmann::json keeps strings as std::string and expects UTF-8, which is what toStdString
// produces.
std::string utf8(const QString& s) {
    return s.toStdString();
}

} // namespace

// --- capabilities -------------------------------------------------------------------------------

AgentCapability AgentCapability::fromJson(const QString& key, const Json& value) {
    AgentCapability c;
    c.key = key;
    // The short form `"yara": true` ends here with no reason or version; the object form below can
    // carry both.
    if (value.is_boolean()) {
        c.available = value.get<bool>();
        return c;
    }
    const Json map = asMap(value);
    c.available = asBool(member(map, "available"));
    c.reason = asString(member(map, "reason"));
    c.version = asString(member(map, "version"));
    return c;
}

// The braces fill the fields in declaration order: key, available, reason, version. Reason and
// version share a type, so swapping them in the struct would still compile and put the text in the
// wrong field.
AgentCapability AgentCapability::unavailable(const QString& key, std::optional<QString> reason) {
    return {key, false, std::move(reason), std::nullopt};
}

Json AgentCapability::toJson() const {
    Json out = Json::object();
    out["available"] = available;
    // An absent optional is left out, not written as null. The key isn't written either, because
    // AgentCapabilities::toJson uses it as the property name.
    if (reason) {
        out["reason"] = utf8(*reason);
    }
    if (version) {
        out["version"] = utf8(*version);
    }
    return out;
}

AgentCapabilities::AgentCapabilities(QList<AgentCapability> entries)
    : m_entries(std::move(entries)) {}

AgentCapabilities AgentCapabilities::fromJson(const Json& value) {
    QList<AgentCapability> entries;
    // The copy needs a name: items() only refers to its container, so looping over
    // asMap(value).items() directly could leave it pointing at a destroyed temporary.
    const Json map = asMap(value);
    for (const auto& [key, entry] : map.items()) {
        entries.append(AgentCapability::fromJson(QString::fromStdString(key), entry));
    }
    return AgentCapabilities(std::move(entries));
}

// Only desktop_agent carries the given reason; the eleven entries from the loop have none. The
// last two entries are marked available, yet canRunFullAnalysis still gives false, because
// full_analysis is among the unavailable ones.
AgentCapabilities AgentCapabilities::unsupported(const QString& reason) {
    QList<AgentCapability> entries;
    entries.append(AgentCapability::unavailable(QStringLiteral("desktop_agent"), reason));
    for (const char* key :
         {"file_hashing", "device_info", "network_info", "connection_observables", "dns_cache",
          "browser_history", "threat_intel", "full_analysis", "yara", "clamav", "external_api"}) {
        entries.append(AgentCapability::unavailable(QLatin1String(key)));
    }
    // Being available, this entry satisfies the first half of canRunFullAnalysis, so the
    // unavailable full_analysis entry alone keeps the result false.
    entries.append({QStringLiteral("android_native_services"), true,
                    QStringLiteral("Reserved for future Android native implementation"),
                    std::nullopt});
    entries.append({QStringLiteral("remote_analysis"), true,
                    QStringLiteral("Reserved for backend analysis"), std::nullopt});
    return AgentCapabilities(std::move(entries));
}

Json AgentCapabilities::toJson() const {
    Json out = Json::object();
    for (const auto& entry : m_entries) {
        // Should two entries share a key, the later one overwrites the earlier here, while
        // operator[] returns the first.
        out[utf8(entry.key)] = entry.toJson();
    }
    return out;
}

// A linear search that returns a copy, which lets a miss be answered with a freshly built entry. A
// caller therefore can't tell from `available` alone whether a capability was reported as
// unavailable or not reported.
AgentCapability AgentCapabilities::operator[](const QString& key) const {
    for (const auto& entry : m_entries) {
        if (entry.key == key) {
            return entry;
        }
    }
    return AgentCapability::unavailable(key);
}

AgentCapability AgentCapabilities::desktopAgent() const {
    return (*this)[QStringLiteral("desktop_agent")];
}
AgentCapability AgentCapabilities::fullAnalysis() const {
    return (*this)[QStringLiteral("full_analysis")];
}
AgentCapability AgentCapabilities::androidNativeServices() const {
    return (*this)[QStringLiteral("android_native_services")];
}
AgentCapability AgentCapabilities::clamav() const {
    return (*this)[QStringLiteral("clamav")];
}

// Needs one of the two hosts, desktop or Android, and the full_analysis capability as well. An
// empty list gives false, since missing keys read as unavailable.
bool AgentCapabilities::canRunFullAnalysis() const {
    return (desktopAgent().available || androidNativeServices().available) &&
           fullAnalysis().available;
}

// --- health, bundle, device, network ------------------------------------------------------------

AgentHealth AgentHealth::fromJson(const Json& value) {
    const Json map = asMap(value);
    AgentHealth h;
    // A missing or unknown status becomes unavailable, so a reply without one doesn't pass for a
    // running agent.
    h.status = agentRunStatusFromString(asString(member(map, "status")));
    h.lastError = asString(member(map, "last_error"));
    h.capabilities = AgentCapabilities::fromJson(member(map, "capabilities"));
    return h;
}

AgentHealth AgentHealth::unavailable(const QString& reason) {
    // The reason is stored twice: as lastError and as the reason of the desktop_agent capability.
    return {AgentRunStatus::unavailable, reason, AgentCapabilities::unsupported(reason)};
}

BundleStatus BundleStatus::fromJson(const Json& value) {
    const Json map = asMap(value);
    BundleStatus b;
    const Json& available = member(map, "available");
    // Only a JSON boolean counts, so 1 or the text "true" leaves the bundle unavailable.
    b.available = available.is_boolean() && available.get<bool>();
    if (const Json& filename = member(map, "filename"); filename.is_string()) {
        b.filename = json::textForm(filename);
    }
    // The type is checked before converting, so a size sent as text, such as "1024", leaves
    // sizeBytes empty.
    if (const Json& size = member(map, "size_bytes"); size.is_number()) {
        b.sizeBytes = asNullableInt(size);
    }
    return b;
}

AgentDeviceInfo AgentDeviceInfo::fromJson(const Json& value) {
    const Json map = asMap(value);
    AgentDeviceInfo d;
    // Each text field passes its own initial value as the fallback, which keeps the defaults in
    // the struct alone. This is sound because value_or returns a new string before the assignment
    // happens.
    d.hostname = text(map, "hostname", d.hostname);
    d.os = text(map, "os", d.os);
    d.osVersion = text(map, "os_version", d.osVersion);
    d.architecture = text(map, "architecture", d.architecture);
    d.cpu = text(map, "cpu", d.cpu);
    d.totalRamMb = asInt(member(map, "total_ram_mb"));
    d.availableRamMb = asInt(member(map, "available_ram_mb"));
    d.diskTotal = text(map, "disk_total", d.diskTotal);
    d.diskFree = text(map, "disk_free", d.diskFree);
    return d;
}

AgentNetworkInterface AgentNetworkInterface::fromJson(const Json& value) {
    const Json map = asMap(value);
    // Positional initialization again: the values must follow the order of the fields in the
    // struct.
    return {text(map, "name"), asStringList(member(map, "addresses")),
            asBool(member(map, "is_loopback"))};
}

AgentNetworkInfo AgentNetworkInfo::fromJson(const Json& value) {
    const Json map = asMap(value);
    return {text(map, "hostname"), asStringList(member(map, "local_ips")),
            records<AgentNetworkInterface>(map, "interfaces")};
}

// --- small records ------------------------------------------------------------------------------

AgentFileHash AgentFileHash::fromJson(const Json& value) {
    const Json map = asMap(value);
    AgentFileHash f;
    f.path = text(map, "path");
    f.sha256 = text(map, "sha256");
    f.md5 = asString(member(map, "md5"));
    f.sizeBytes = asInt(member(map, "size_bytes"));
    // QDateTime resolves only to milliseconds, so the rest is kept beside it: a fraction of
    // .123456 s gives a time ending in .123 and 456 micros. Both are set together; without a
    // readable time the optional stays empty and the micros stay 0.
    if (const auto modified = json::asPreciseDateTime(member(map, "modified_at"))) {
        f.modifiedAt = modified->time;
        f.modifiedAtMicros = modified->micros;
    }
    if (const auto created = json::asPreciseDateTime(member(map, "created_at"))) {
        f.createdAt = created->time;
        f.createdAtMicros = created->micros;
    }
    return f;
}

YaraMatch YaraMatch::fromJson(const Json& value) {
    const Json map = asMap(value);
    return {text(map, "path"), text(map, "rule")};
}

ClamavFinding ClamavFinding::fromJson(const Json& value) {
    const Json map = asMap(value);
    return {text(map, "path"), text(map, "signature")};
}

AgentScanError AgentScanError::fromJson(const Json& value) {
    const Json map = asMap(value);
    // Initializing the field explicitly bypasses the default in the struct, so the text is
    // repeated here and has to be changed in both places.
    return {text(map, "path"), text(map, "message", QStringLiteral("Unknown error"))};
}

AgentThreatMatch AgentThreatMatch::fromJson(const Json& value) {
    const Json map = asMap(value);
    return {text(map, "observable"), text(map, "source", QStringLiteral("unknown"))};
}

AgentSecurityToolInfo AgentSecurityToolInfo::fromJson(const Json& value) {
    const Json map = asMap(value);
    AgentSecurityToolInfo t;
    t.name = text(map, "name", t.name);
    t.category = text(map, "category", t.category);
    t.vendor = text(map, "vendor", t.vendor);
    t.version = asString(member(map, "version"));
    t.installDate = asString(member(map, "install_date"));
    t.isActive = asBool(member(map, "is_active"));
    // A value that isn't an object becomes an empty one through asMap, so configurations wraps an
    // object whatever was sent.
    t.configurations = JsonObject(asMap(member(map, "configurations")));
    return t;
}

// Uses the same keys as fromJson. The two optional texts are omitted when empty, so they read back
// as empty and not as "".
Json AgentSecurityToolInfo::toJson() const {
    Json out = Json::object();
    out["name"] = utf8(name);
    out["category"] = utf8(category);
    out["vendor"] = utf8(vendor);
    if (version) {
        out["version"] = utf8(*version);
    }
    if (installDate) {
        out["install_date"] = utf8(*installDate);
    }
    out["is_active"] = isActive;
    out["configurations"] = configurations.json();
    return out;
}

AgentActiveConnection AgentActiveConnection::fromJson(const Json& value) {
    const Json map = asMap(value);
    // The first five fields are all QString, so a changed order in the struct would compile and
    // silently mix them up. The port stays optional, which keeps an unknown port distinct from
    // port 0.
    return {text(map, "ip"),     text(map, "protocol"), text(map, "process_name"),
            text(map, "status"), text(map, "domain"),   asNullableInt(member(map, "port"))};
}

AgentDomainObservation AgentDomainObservation::fromJson(const Json& value) {
    const Json map = asMap(value);
    return {text(map, "domain"), asStringList(member(map, "sources")),
            asStringList(member(map, "browsers"))};
}

AgentBrowserHistoryEntry AgentBrowserHistoryEntry::fromJson(const Json& value) {
    const Json map = asMap(value);
    return {text(map, "url"), text(map, "domain"), text(map, "browser"), text(map, "last_visit_at"),
            text(map, "title")};
}

AgentNetworkObservables AgentNetworkObservables::fromJson(const Json& value) {
    const Json map = asMap(value);
    AgentNetworkObservables o;
    o.activeIps = asStringList(member(map, "active_ips"));
    o.domains = asStringList(member(map, "domains"));
    o.urls = asStringList(member(map, "urls"));
    o.fileHashes = asStringList(member(map, "file_hashes"));
    o.connections = records<AgentActiveConnection>(map, "connections");
    o.browserHistory = records<AgentBrowserHistoryEntry>(map, "browser_history");
    o.domainSources = records<AgentDomainObservation>(map, "domain_sources");
    return o;
}

// Connections, browser history and domain sources are not counted: 2 addresses, 3 domains, 1 URL
// and no hashes give 6, however many connections there are. AgentAnalysisResult::toScanResult uses
// this when there is no file scan.
qsizetype AgentNetworkObservables::totalCount() const {
    return activeIps.size() + domains.size() + urls.size() + fileHashes.size();
}

// --- scan and analysis --------------------------------------------------------------------------

AgentScanResult AgentScanResult::fromJson(const Json& value, const QDateTime& now) {
    const Json map = asMap(value);
    AgentScanResult s;
    s.scanId = text(map, "scan_id");
    s.status = scanStatusFromString(asString(member(map, "status")));
    if (const auto started = json::asPreciseDateTime(member(map, "started_at"))) {
        s.startedAt = started->time;
        s.startedAtMicros = started->micros;
    } else {
        // The micros keep their initial 0 here, so a substituted start time has millisecond
        // precision. A missing completion time gets no substitute and stays empty.
        s.startedAt = now;
    }
    if (const auto completed = json::asPreciseDateTime(member(map, "completed_at"))) {
        s.completedAt = completed->time;
        s.completedAtMicros = completed->micros;
    }
    s.duration = std::chrono::milliseconds(asInt(member(map, "duration_ms")));
    s.scannedFiles = asInt(member(map, "scanned_files"));
    s.skippedFiles = asInt(member(map, "skipped_files"));
    s.totalBytes = asInt(member(map, "total_bytes"));
    s.fileHashes = records<AgentFileHash>(map, "file_hashes");
    s.errors = records<AgentScanError>(map, "errors");
    s.yaraMatches = records<YaraMatch>(map, "yara_matches");
    s.clamavFindings = records<ClamavFinding>(map, "clamav_findings");
    return s;
}

QString AgentScanResult::totalBytesLabel() const {
    return formatBytes(totalBytes);
}

// Only the first error's message survives; with no errors, r.error stays empty.
ScanResult AgentScanResult::toScanResult() const {
    ScanResult r{scanId, scannedFiles, std::nullopt};
    if (!errors.isEmpty()) {
        r.error = errors.first().message;
    }
    return r;
}

AgentAnalysisResult AgentAnalysisResult::fromJson(const Json& value, const QDateTime& now) {
    const Json map = asMap(value);
    AgentAnalysisResult a;
    a.analysisId = text(map, "analysis_id");
    a.status = scanStatusFromString(asString(member(map, "status")));
    a.startedAt = asDateTime(member(map, "started_at")).value_or(now);
    a.completedAt = asDateTime(member(map, "completed_at"));
    a.duration = std::chrono::milliseconds(asInt(member(map, "duration_ms")));
    a.observables = AgentNetworkObservables::fromJson(member(map, "observables"));
    a.threatMatches = records<AgentThreatMatch>(map, "threat_matches");
    a.hashMatches = records<AgentThreatMatch>(map, "hash_matches");
    a.collectionErrors = records<AgentScanError>(map, "collection_errors");
    a.securityTools = records<AgentSecurityToolInfo>(map, "security_tools");
    // Missing and null both leave scanResult empty. An empty object still creates a scan with
    // defaults, and toScanResult then reports its 0 scanned files instead of the observable count.
    if (const Json& scan = member(map, "scan_result"); !scan.is_null()) {
        // The same `now` is handed down, so an analysis and its scan that both lack a start time
        // get the same one.
        a.scanResult = AgentScanResult::fromJson(scan, now);
    }
    a.tiStats = JsonObject(asMap(member(map, "ti_stats")));
    if (const Json& inventory = member(map, "app_inventory"); !inventory.is_null()) {
        // make_shared needs the complete type, which the header only forward-declares; hence the
        // include of the inventory header above. An AgentDecodeError from fromMap leaves this
        // function, and no partial result is returned.
        a.appInventory = std::make_shared<const DeepAppInventoryResult>(
            DeepAppInventoryResult::fromMap(asMap(inventory)));
    }
    if (const Json& posture = member(map, "system_posture"); !posture.is_null()) {
        a.systemPosture = std::make_shared<const SystemSecurityPosture>(
            SystemSecurityPosture::fromMap(asMap(posture)));
    }
    a.analysisType = analysisTypeFromString(asString(member(map, "analysis_type")));
    a.periodicity = analysisPeriodicityFromString(asString(member(map, "periodicity")));
    return a;
}

ScanResult AgentAnalysisResult::toScanResult() const {
    // With a file scan the count is its scanned files, even if that is 0; otherwise it is the
    // number of observables.
    ScanResult r{analysisId, scanResult ? scanResult->scannedFiles : observables.totalCount(),
                 std::nullopt};
    // Collection errors take precedence: the scan's first error is used only when this list is
    // empty.
    if (!collectionErrors.isEmpty()) {
        r.error = collectionErrors.first().message;
    } else if (scanResult) {
        r.error = scanResult->toScanResult().error;
    }
    return r;
}

Json AgentScanRequest::toJson() const {
    Json list = Json::array();
    for (const auto& path : paths) {
        list.push_back(utf8(path));
    }
    Json out = Json::object();
    out["paths"] = std::move(list);
    // Both exclusion lists are sent as empty arrays, and `paths` is also an array when no path is
    // set, so the three keys are present in each request.
    out["excluded_extensions"] = Json::array();
    out["excluded_directories"] = Json::array();
    return out;
}

QString newAnalysisId() {
    // By default toString wraps the id in braces, giving 38 characters; WithoutBraces leaves the
    // 36 that the header promises.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace ostrel
