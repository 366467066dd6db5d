/*
 * Turns the JSON of a posture answer into plain value records, with one fromMap for each record
 * type. SystemSecurityPosture::fromMap is the root: it reads its own scalars and hands the
 * sub-objects to their record types through nested, nestedIfPresent and namedRecords, and some of
 * those records descend further in the same way. The functions share no state and need no call
 * order. Values are carried over key by key, with no check of one field against another. Nothing
 * here catches exceptions, so a real number refused deep in the tree abandons the whole answer.
 */
#include "ostrel_core/posture/system_security_posture.h"

#include "ostrel_core/agent/inventory_readers.h"

#include <nlohmann/json.hpp>

namespace ostrel {

using namespace inventory;

namespace {

// Nested records are read from the key's object, so a missing or mistyped value gives defaults.
template <typename Record> Record nested(const Json& map, const char* key) {
    // The record type is chosen at compile time, so a type works here once it has a static fromMap
    // taking a map.
    return Record::fromMap(readMap(map, key));
}

// Tells a key that was not sent apart from one whose contents cannot be used. With "vpn": 5 the
// caller gets an engaged optional holding a default VpnState, while an object without "vpn" gives
// nullopt.
template <typename Record> std::optional<Record> nestedIfPresent(const Json& map, const char* key) {
    // The presence test has to come before the read: nested returns a record in either case, so
    // the difference would be lost afterwards.
    if (!json::hasMember(map, key)) {
        return std::nullopt;
    }
    return nested<Record>(map, key);
}

// Reads an object whose keys are data rather than fixed field names. A missing or mistyped key
// gives an empty list, which a caller cannot tell from an empty object.
template <typename Record> NamedRecords<Record> namedRecords(const Json& map, const char* key) {
    NamedRecords<Record> out;
    // The map needs a named local because items() only refers to the object it is called on.
    // Iterating over the items() of a temporary would leave the loop reading a destroyed object.
    const Json object = readMap(map, key);
    // The list takes the order in which items() yields the keys, so it follows the agent's order
    // only as long as the Json type keeps insertion order.
    for (const auto& [name, entry] : object.items()) {
        // The pair is appended whatever the entry holds, so the list has one element for each key:
        // {"a": {}, "b": 3} gives two pairs, named a and b.
        out.append({QString::fromStdString(name), Record::fromMap(readMap(entry))});
    }
    return out;
}

} // namespace

// The braced values fill the struct by position, so their order must follow the member order in
// the header. This holds for every reader here that returns a braced list.
BootloaderState BootloaderState::fromMap(const Json& m) {
    return {str(m, "state"), boolOrNull(m, "locked"), strOrNull(m, "verifiedBootState")};
}

EncryptionStatus EncryptionStatus::fromMap(const Json& m) {
    return {str(m, "type"), intOrNull(m, "rawStatus")};
}

// The last two values are both bool, so swapping them would compile and exchange their meanings.
UnknownSourcesState UnknownSourcesState::fromMap(const Json& m) {
    return {str(m, "model"), toBool(m, "enabled"), toBool(m, "callerCanInstall")};
}

// knoxConfig and reason are neighbours of the same type; only their order keeps them apart.
KnoxStatus KnoxStatus::fromMap(const Json& m) {
    return {toBool(m, "available"), boolOrNull(m, "warrantyTripped"), strOrNull(m, "knoxConfig"),
            strOrNull(m, "reason")};
}

// Four optional strings follow each other, and reason comes first among them, not last as in most
// of the records. Token and nonce are carried as text and not interpreted.
PlayIntegrityStatus PlayIntegrityStatus::fromMap(const Json& m) {
    return {toBool(m, "available"), strOrNull(m, "reason"), strOrNull(m, "token"),
            strOrNull(m, "nonce"), strOrNull(m, "requestedAt")};
}

// The list reader takes the value itself rather than a map and a key, hence the separate
// json::member lookup.
RootCorroborationState RootCorroborationState::fromMap(const Json& m) {
    return {toBool(m, "hasTestKeys"), toBool(m, "corroborated"),
            readListString(json::member(m, "rootManagementApps"))};
}

// Has the same member types as ServiceActiveState, but the flag comes from "isSecure" instead of
// "enabled", so one reader cannot stand in for the other.
DeviceLockState DeviceLockState::fromMap(const Json& m) {
    return {toBool(m, "available"), boolOrNull(m, "isSecure"), strOrNull(m, "reason")};
}

// Serves five members of the root, developerMode among them, because DeveloperModeState is an
// alias of this type. A changed key here changes all five.
ServiceActiveState ServiceActiveState::fromMap(const Json& m) {
    return {toBool(m, "available"), boolOrNull(m, "enabled"), strOrNull(m, "reason")};
}

// Both ages are read from their own keys and not worked out from date.
VendorPatchState VendorPatchState::fromMap(const Json& m) {
    return {toBool(m, "available"), strOrNull(m, "date"), strOrNull(m, "reason"),
            intOrNull(m, "ageDays"), intOrNull(m, "ageMonths")};
}

// Assigns by member name, as the other larger records do, so the order of these lines is free. A
// new field needs a member in the header and a line here; without the line it compiles and
// silently keeps its default.
PatchLevelState PatchLevelState::fromMap(const Json& m) {
    PatchLevelState s;
    s.available = toBool(m, "available");
    s.date = strOrNull(m, "date");
    s.source = strOrNull(m, "source");
    s.bucket = strOrNull(m, "bucket");
    s.measuredAt = strOrNull(m, "measuredAt");
    s.buildDate = strOrNull(m, "buildDate");
    s.reason = strOrNull(m, "reason");
    s.ageDays = intOrNull(m, "ageDays");
    s.ageMonths = intOrNull(m, "ageMonths");
    // The three flags are the agent's answers. An ageMonths of 7 does not make exceeds6Months true
    // here; only its own key can do that.
    s.exceeds3Months = boolOrNull(m, "exceeds3Months");
    s.exceeds6Months = boolOrNull(m, "exceeds6Months");
    s.exceeds12Months = boolOrNull(m, "exceeds12Months");
    s.thresholdsMonths = readListInt(json::member(m, "thresholdsMonths"));
    // Stays empty when the patch record has no "vendorPatch" key, which differs from a vendor
    // record that says available is false.
    s.vendorPatch = nestedIfPresent<VendorPatchState>(m, "vendorPatch");
    return s;
}

// The calls are laid out in columns but fill the struct row by row: available, packageName,
// versionName, then date, reason, ageDays, and ageMonths last.
ModuleUpdateState ModuleUpdateState::fromMap(const Json& m) {
    return {toBool(m, "available"),   strOrNull(m, "packageName"), strOrNull(m, "versionName"),
            strOrNull(m, "date"),     strOrNull(m, "reason"),      intOrNull(m, "ageDays"),
            intOrNull(m, "ageMonths")};
}

SystemUpdatesState SystemUpdatesState::fromMap(const Json& m) {
    SystemUpdatesState s;
    s.available = toBool(m, "available");
    s.pending = boolOrNull(m, "pending");
    s.requiresReboot = boolOrNull(m, "requiresReboot");
    s.isSecurityUpdate = boolOrNull(m, "isSecurityUpdate");
    s.status = strOrNull(m, "status");
    s.targetSecurityPatchLevel = strOrNull(m, "targetSecurityPatchLevel");
    s.source = strOrNull(m, "source");
    s.reason = strOrNull(m, "reason");
    // This sits one level below the optional updates record, so a reader of the posture has to
    // test both optionals before using it.
    s.moduleUpdate = nestedIfPresent<ModuleUpdateState>(m, "moduleUpdate");
    return s;
}

CustomizationLayerState CustomizationLayerState::fromMap(const Json& m) {
    CustomizationLayerState s;
    s.available = toBool(m, "available");
    s.detected = toBool(m, "detected");
    s.customRom = toBool(m, "customRom");
    s.name = strOrNull(m, "name");
    s.vendor = strOrNull(m, "vendor");
    s.version = strOrNull(m, "version");
    s.versionSource = strOrNull(m, "versionSource");
    s.reason = strOrNull(m, "reason");
    // The property names are data, so they are kept as pairs of texts and not matched to members.
    s.properties = readStringMap(json::member(m, "properties"));
    return s;
}

DeviceModelState DeviceModelState::fromMap(const Json& m) {
    DeviceModelState s;
    s.available = toBool(m, "available");
    s.manufacturer = strOrNull(m, "manufacturer");
    s.brand = strOrNull(m, "brand");
    s.model = strOrNull(m, "model");
    s.device = strOrNull(m, "device");
    s.product = strOrNull(m, "product");
    s.board = strOrNull(m, "board");
    s.hardware = strOrNull(m, "hardware");
    s.family = strOrNull(m, "family");
    s.socManufacturer = strOrNull(m, "socManufacturer");
    s.socModel = strOrNull(m, "socModel");
    s.fingerprint = strOrNull(m, "fingerprint");
    s.osVersion = strOrNull(m, "osVersion");
    s.patchDate = strOrNull(m, "patchDate");
    s.reason = strOrNull(m, "reason");
    s.apiLevel = intOrNull(m, "apiLevel");
    s.orphanThresholdMonths = intOrNull(m, "orphanThresholdMonths");
    s.patchAgeDays = intOrNull(m, "patchAgeDays");
    s.patchAgeMonths = intOrNull(m, "patchAgeMonths");
    // Not derived from the neighbouring numbers: a patchAgeMonths of 30 against an
    // orphanThresholdMonths of 24 sets nothing here, and the flag comes from its own key alone.
    s.orphanSuspected = boolOrNull(m, "orphanSuspected");
    // The device model can be present without this layer, so the two are tested separately.
    s.customizationLayer = nestedIfPresent<CustomizationLayerState>(m, "customizationLayer");
    return s;
}

StorageCapacityState StorageCapacityState::fromMap(const Json& m) {
    StorageCapacityState s;
    s.available = toBool(m, "available");
    s.totalBytes = intOrNull(m, "totalBytes");
    s.freeBytes = intOrNull(m, "freeBytes");
    s.usedBytes = intOrNull(m, "usedBytes");
    s.allocatableBytes = intOrNull(m, "allocatableBytes");
    // The percentage is the agent's figure, not freeBytes divided by totalBytes. Real numbers are
    // also the fields that can make the read fail: non-numeric text raises AgentDecodeError, and
    // the half-filled record is dropped.
    s.freePercent = doubleOrNull(m, "freePercent");
    s.criticalThresholdPercent = doubleOrNull(m, "criticalThresholdPercent");
    s.lowThresholdPercent = doubleOrNull(m, "lowThresholdPercent");
    // critical and low are read independently, so one does not imply the other, and neither is
    // compared with the thresholds above.
    s.critical = boolOrNull(m, "critical");
    s.low = boolOrNull(m, "low");
    s.bucket = strOrNull(m, "bucket");
    s.source = strOrNull(m, "source");
    s.reason = strOrNull(m, "reason");
    return s;
}

// Reads one entry of the "categories" object of the permission audit; the category's name is not
// in the record but in the pair built by namedRecords.
PermissionCategoryState PermissionCategoryState::fromMap(const Json& m) {
    PermissionCategoryState s;
    s.applicable = toBool(m, "applicable");
    s.declaredUserApps = intOrNull(m, "declaredUserApps");
    s.grantedUserApps = intOrNull(m, "grantedUserApps");
    s.declaredSystemApps = intOrNull(m, "declaredSystemApps");
    s.grantedSystemApps = intOrNull(m, "grantedSystemApps");
    s.userAppPercent = doubleOrNull(m, "userAppPercent");
    s.present = boolOrNull(m, "present");
    s.reason = strOrNull(m, "reason");
    return s;
}

// All five values have the same type, so the compiler cannot notice a wrong order. Total is not
// checked against system plus user.
AppPermissionApps AppPermissionApps::fromMap(const Json& m) {
    return {intOrNull(m, "total"), intOrNull(m, "system"), intOrNull(m, "user"),
            intOrNull(m, "host"), intOrNull(m, "grantReadable")};
}

AppPermissionAuditState AppPermissionAuditState::fromMap(const Json& m) {
    AppPermissionAuditState s;
    s.available = toBool(m, "available");
    s.basis = strOrNull(m, "basis");
    s.grantsReadable = boolOrNull(m, "grantsReadable");
    // Read with nested, so apps exists even when the key is missing; its counts are then empty
    // optionals rather than zeros.
    s.apps = nested<AppPermissionApps>(m, "apps");
    // A bad userAppPercent in a single category throws out of this call and ends the read of the
    // whole posture.
    s.categories = namedRecords<PermissionCategoryState>(m, "categories");
    s.userAppsWithAnyDangerous = intOrNull(m, "userAppsWithAnyDangerous");
    s.overexposedUserApps = intOrNull(m, "overexposedUserApps");
    s.overexposureThreshold = intOrNull(m, "overexposureThreshold");
    s.userAppsWithAnyDangerousPercent = doubleOrNull(m, "userAppsWithAnyDangerousPercent");
    s.labelRevision = strOrNull(m, "labelRevision");
    s.reason = strOrNull(m, "reason");
    return s;
}

// Unlike the permission categories, applicable is read as an optional here, so an unreported value
// stays distinct from false.
ProtectionToolCategoryState ProtectionToolCategoryState::fromMap(const Json& m) {
    ProtectionToolCategoryState s;
    s.applicable = boolOrNull(m, "applicable");
    s.installed = boolOrNull(m, "installed");
    s.enumerable = boolOrNull(m, "enumerable");
    s.engineCapable = boolOrNull(m, "engineCapable");
    s.supervised = boolOrNull(m, "supervised");
    s.screenTimeReadable = boolOrNull(m, "screenTimeReadable");
    s.enabled = boolOrNull(m, "enabled");
    s.count = intOrNull(m, "count");
    s.catalogBrands = intOrNull(m, "catalogBrands");
    s.probeableBrands = intOrNull(m, "probeableBrands");
    s.reason = strOrNull(m, "reason");
    return s;
}

ProtectionToolsState ProtectionToolsState::fromMap(const Json& m) {
    ProtectionToolsState s;
    s.available = toBool(m, "available");
    s.enumerable = boolOrNull(m, "enumerable");
    s.detectionMethod = strOrNull(m, "detectionMethod");
    s.evaluatedApps = intOrNull(m, "evaluatedApps");
    // Uses the same "categories" key as the permission audit but a different record type; the two
    // are kept apart by the map they are read from.
    s.categories = namedRecords<ProtectionToolCategoryState>(m, "categories");
    s.reason = strOrNull(m, "reason");
    return s;
}

PrivateDnsState PrivateDnsState::fromMap(const Json& m) {
    PrivateDnsState s;
    s.available = toBool(m, "available");
    s.encrypted = boolOrNull(m, "encrypted");
    s.strict = boolOrNull(m, "strict");
    s.loopbackResolver = boolOrNull(m, "loopbackResolver");
    s.tunnelPresent = boolOrNull(m, "tunnelPresent");
    s.mode = strOrNull(m, "mode");
    s.hostname = strOrNull(m, "hostname");
    s.source = strOrNull(m, "source");
    s.reason = strOrNull(m, "reason");
    s.servers = readListString(json::member(m, "servers"));
    // The count has its own key and is not servers.size(), so the two can disagree; code that
    // walks the list should use the list's own size.
    s.serverCount = intOrNull(m, "serverCount");
    return s;
}

VpnState VpnState::fromMap(const Json& m) {
    VpnState s;
    s.available = toBool(m, "available");
    // active is copied from its key and not concluded from the transport, network or interface
    // values that follow.
    s.active = boolOrNull(m, "active");
    s.transportVpn = boolOrNull(m, "transportVpn");
    s.vpnNetworkPresent = boolOrNull(m, "vpnNetworkPresent");
    s.subjectToVpn = boolOrNull(m, "subjectToVpn");
    s.knownVpnAppInstalled = boolOrNull(m, "knownVpnAppInstalled");
    s.tunnelInterfaceCount = intOrNull(m, "tunnelInterfaceCount");
    s.source = strOrNull(m, "source");
    s.reason = strOrNull(m, "reason");
    return s;
}

// available is read with boolOrNull here, while the enclosing AiToolsState reads its own with
// toBool.
SuspectedAiTools SuspectedAiTools::fromMap(const Json& m) {
    return {boolOrNull(m, "available"), intOrNull(m, "count"), intOrNull(m, "impersonationCount"),
            intOrNull(m, "unverifiedCount"), strOrNull(m, "reason")};
}

AiToolsState AiToolsState::fromMap(const Json& m) {
    AiToolsState s;
    s.available = toBool(m, "available");
    s.installed = boolOrNull(m, "installed");
    // Not tied to the length of brands, which is read from a separate key further down.
    s.installedCount = intOrNull(m, "installedCount");
    s.evaluatedApps = intOrNull(m, "evaluatedApps");
    s.catalogBrands = intOrNull(m, "catalogBrands");
    s.probeableBrands = intOrNull(m, "probeableBrands");
    s.brands = readListString(json::member(m, "brands"));
    // Built even when the key is missing. The optional available inside it is what can show that
    // nothing was reported.
    s.suspected = nested<SuspectedAiTools>(m, "suspected");
    s.detectionMethod = strOrNull(m, "detectionMethod");
    s.reason = strOrNull(m, "reason");
    return s;
}

DebuggingState DebuggingState::fromMap(const Json& m) {
    DebuggingState s;
    s.available = toBool(m, "available");
    s.exposed = boolOrNull(m, "exposed");
    // Carried beside exposed and not merged into it, so a caller showing exposed has to look at
    // both.
    s.exposedIsLowerBound = boolOrNull(m, "exposedIsLowerBound");
    s.developerModeEnabled = boolOrNull(m, "developerModeEnabled");
    s.developerModeInferred = boolOrNull(m, "developerModeInferred");
    s.adbAvailable = boolOrNull(m, "adbAvailable");
    s.adbEnabled = boolOrNull(m, "adbEnabled");
    s.adbWirelessEnabled = boolOrNull(m, "adbWirelessEnabled");
    s.debuggableBuild = boolOrNull(m, "debuggableBuild");
    s.debuggerAttached = boolOrNull(m, "debuggerAttached");
    s.exposureLevel = strOrNull(m, "exposureLevel");
    s.adbReason = strOrNull(m, "adbReason");
    s.source = strOrNull(m, "source");
    s.reason = strOrNull(m, "reason");
    return s;
}

OperatingSystemState OperatingSystemState::fromMap(const Json& m) {
    OperatingSystemState s;
    s.available = toBool(m, "available");
    s.platform = strOrNull(m, "platform");
    s.name = strOrNull(m, "name");
    // The version text is not split into numbers. A "version" of "14.2" on its own leaves
    // majorVersion and minorVersion unset, since those have their own keys.
    s.version = strOrNull(m, "version");
    s.build = strOrNull(m, "build");
    s.codename = strOrNull(m, "codename");
    s.releaseFamily = strOrNull(m, "releaseFamily");
    s.securityPatch = strOrNull(m, "securityPatch");
    s.architecture = strOrNull(m, "architecture");
    s.deviceIdiom = strOrNull(m, "deviceIdiom");
    s.source = strOrNull(m, "source");
    s.reason = strOrNull(m, "reason");
    s.majorVersion = intOrNull(m, "majorVersion");
    s.minorVersion = intOrNull(m, "minorVersion");
    s.patchVersion = intOrNull(m, "patchVersion");
    s.apiLevel = intOrNull(m, "apiLevel");
    s.preRelease = boolOrNull(m, "preRelease");
    s.is64Bit = boolOrNull(m, "is64Bit");
    return s;
}

// One shape serves the categories, the subcategories and the severity distribution, so a change
// here reaches three lists. The percent is the value that can throw.
ThreatBucket ThreatBucket::fromMap(const Json& m) {
    return {boolOrNull(m, "detectable"), intOrNull(m, "threatCount"),
            intOrNull(m, "uniqueVariants"), intOrNull(m, "affectedApps"),
            doubleOrNull(m, "percent")};
}

// Four counts of the same type, told apart only by their position.
BundleReputationState BundleReputationState::fromMap(const Json& m) {
    return {intOrNull(m, "sideloadTools"), intOrNull(m, "brandImpersonation"),
            intOrNull(m, "unknownOrigin"), intOrNull(m, "outsideOfficialStore")};
}

// Five optional texts come first, then two counts and the flag. The columns are only layout; the
// values are taken row by row.
MalwareFamilyEntry MalwareFamilyEntry::fromMap(const Json& m) {
    return {strOrNull(m, "family"),       strOrNull(m, "category"),     strOrNull(m, "source"),
            strOrNull(m, "confidence"),   strOrNull(m, "severity"),     intOrNull(m, "occurrences"),
            intOrNull(m, "affectedApps"), boolOrNull(m, "corroborated")};
}

MalwareCapabilities MalwareCapabilities::fromMap(const Json& m) {
    return {intOrNull(m, "count"), intOrNull(m, "inForceCount")};
}

// The count sits in an object of its own in the answer, so the record is kept even with one
// member.
MalwareFamilyHypotheses MalwareFamilyHypotheses::fromMap(const Json& m) {
    return {intOrNull(m, "count")};
}

MalwareSurface MalwareSurface::fromMap(const Json& m) {
    return {strOrNull(m, "platform"),
            intOrNull(m, "appsExamined"),
            intOrNull(m, "binariesExamined"),
            intOrNull(m, "filesScanned"),
            boolOrNull(m, "thirdPartyBinariesReadable"),
            boolOrNull(m, "hostAppExcluded")};
}

MalwareTypologyState MalwareTypologyState::fromMap(const Json& m) {
    MalwareTypologyState s;
    s.available = toBool(m, "available");
    s.present = boolOrNull(m, "present");
    s.threatCount = intOrNull(m, "threatCount");
    s.uniqueVariants = intOrNull(m, "uniqueVariants");
    s.affectedApps = intOrNull(m, "affectedApps");
    // Categories and subcategories become two separate lists, and nothing here records which
    // subcategory belongs to which category.
    s.categories = namedRecords<ThreatBucket>(m, "categories");
    s.subcategories = namedRecords<ThreatBucket>(m, "subcategories");
    s.detectableCategories = readListString(json::member(m, "detectableCategories"));
    s.topCategory = strOrNull(m, "topCategory");
    // The type of the value decides, not the presence of the key: a text or a number under
    // "families" leaves the optional empty, just as a missing key does.
    if (const Json& families = json::member(m, "families"); families.is_array()) {
        QList<MalwareFamilyEntry> entries;
        for (const auto& entry : families) {
            // Each array element gives one entry, whatever it holds, so positions in the list
            // match positions in the array.
            entries.append(MalwareFamilyEntry::fromMap(readMap(entry)));
        }
        // An empty array also reaches this line, so "families": [] gives an engaged optional with
        // an empty list, which differs from no families at all.
        s.families = std::move(entries);
    }
    s.capabilities = nested<MalwareCapabilities>(m, "capabilities");
    s.familyHypotheses = nested<MalwareFamilyHypotheses>(m, "familyHypotheses");
    // The only one of the four sub-objects read here that can be absent; the others around it are
    // built in every case.
    s.bundleReputation = nestedIfPresent<BundleReputationState>(m, "bundleReputation");
    s.surface = nested<MalwareSurface>(m, "surface");
    s.reason = strOrNull(m, "reason");
    return s;
}

MalwareSeverityState MalwareSeverityState::fromMap(const Json& m) {
    MalwareSeverityState s;
    s.available = toBool(m, "available");
    s.present = boolOrNull(m, "present");
    s.threatCount = intOrNull(m, "threatCount");
    s.uniqueVariants = intOrNull(m, "uniqueVariants");
    s.distribution = namedRecords<ThreatBucket>(m, "distribution");
    // Neither the highest severity nor the weighted score is worked out from the distribution
    // above, so the three can disagree.
    s.highestSeverity = strOrNull(m, "highestSeverity");
    s.weightedScore = doubleOrNull(m, "weightedScore");
    s.reason = strOrNull(m, "reason");
    return s;
}

// Reads the root in two groups. The records down to showPassword exist in every posture, with
// defaults for what was not sent; those from patchLevel on are optional. Moving a record from one
// group to the other also means changing its member type in the header.
SystemSecurityPosture SystemSecurityPosture::fromMap(const Json& m) {
    SystemSecurityPosture p;
    p.osVersion = str(m, "osVersion");
    // Read into a plain number, so an unreported level has no state of its own, unlike the
    // optional apiLevel of the device model and the operating system.
    p.apiLevel = toInt(m, "apiLevel");
    p.buildNumber = str(m, "buildNumber");
    p.bootloader = nested<BootloaderState>(m, "bootloader");
    p.encryption = nested<EncryptionStatus>(m, "encryption");
    p.unknownSources = nested<UnknownSourcesState>(m, "unknownSources");
    p.knox = nested<KnoxStatus>(m, "knox");
    p.playIntegrity = nested<PlayIntegrityStatus>(m, "playIntegrity");
    p.securityPatch = strOrNull(m, "securityPatch");
    p.defaultBrowser = strOrNull(m, "defaultBrowser");
    p.rootCorroboration = nested<RootCorroborationState>(m, "rootCorroboration");
    p.deviceLock = nested<DeviceLockState>(m, "deviceLock");
    p.developerMode = nested<DeveloperModeState>(m, "developerMode");
    p.gpsActive = nested<ServiceActiveState>(m, "gpsActive");
    p.nfcActive = nested<ServiceActiveState>(m, "nfcActive");
    p.bluetoothActive = nested<ServiceActiveState>(m, "bluetoothActive");
    p.showPassword = nested<ServiceActiveState>(m, "showPassword");
    // This key and the next are in snake case while the others are in camel case. Spelling them
    // like their members would find nothing and leave both values unset, without an error.
    p.uptimeSeconds = intOrNull(m, "uptime_seconds");
    p.pendingUpdateReboot = boolOrNull(m, "pending_update_reboot");
    // Independent of the securityPatch text above: either can be present without the other, and
    // they are not compared.
    p.patchLevel = nestedIfPresent<PatchLevelState>(m, "patchLevel");
    p.updates = nestedIfPresent<SystemUpdatesState>(m, "updates");
    p.deviceModel = nestedIfPresent<DeviceModelState>(m, "deviceModel");
    p.storage = nestedIfPresent<StorageCapacityState>(m, "storage");
    p.appPermissions = nestedIfPresent<AppPermissionAuditState>(m, "appPermissions");
    p.protectionTools = nestedIfPresent<ProtectionToolsState>(m, "protectionTools");
    p.privateDns = nestedIfPresent<PrivateDnsState>(m, "privateDns");
    p.vpn = nestedIfPresent<VpnState>(m, "vpn");
    p.aiTools = nestedIfPresent<AiToolsState>(m, "aiTools");
    p.debugging = nestedIfPresent<DebuggingState>(m, "debugging");
    p.operatingSystem = nestedIfPresent<OperatingSystemState>(m, "operatingSystem");
    p.malwareTypology = nestedIfPresent<MalwareTypologyState>(m, "malwareTypology");
    p.malwareSeverity = nestedIfPresent<MalwareSeverityState>(m, "malwareSeverity");
    return p;
}

} // namespace ostrel
