/*
 * Value types for the posture tree, from the root SystemSecurityPosture down to small leaf
 * records. One macro gives each record a static fromMap and an equality, and the root's fromMap
 * fills the whole tree in one call. Optional scalars keep "not reported" apart from false, zero
 * and empty text. Sub-records are either plain members, which exist in every case, or
 * std::optional ones, which can be absent. Inner types are declared before the types that hold
 * them, because both forms need the complete type.
 */
#pragma once

// The `system_posture` block of an analysis answer. Every severity, level or bucket in it is the
// agent's own verdict; the app carries it and computes nothing.

#include "ostrel_core/agent/json_readers.h"

#include <QList>
#include <QStringList>

#include <optional>
#include <utility>

namespace ostrel {

// Named sub-records in the order the agent sent them.
template <typename Record> using NamedRecords = QList<std::pair<QString, Record>>;

using OptString = std::optional<QString>;
using OptInt = std::optional<qint64>;
using OptBool = std::optional<bool>;
using OptDouble = std::optional<double>;

// Declares the reader and a defaulted equality. Neither stops the struct from being an aggregate,
// which the readers that return a braced list depend on; adding a constructor to such a record
// would break them. The last line has no semicolon because each use supplies it. Equality goes
// member by member: lists must match in order, an empty optional differs from one holding false or
// 0, and a record with a NaN is unequal even to its own copy.
#define OSTREL_POSTURE_RECORD(Name)                                                                \
    static Name fromMap(const json::Json& map);                                                    \
    bool operator==(const Name&) const = default

// Filled by position in fromMap, like the other small records, so a member added or moved here
// needs the same change in the braced list there.
struct BootloaderState {
    QString state;
    // Has three states. A bare if (locked) asks whether a value was reported, not whether it is
    // true; compare with true or read the value after testing for it. The same goes for every
    // OptBool below.
    OptBool locked;
    OptString verifiedBootState;
    OSTREL_POSTURE_RECORD(BootloaderState);
};

struct EncryptionStatus {
    QString type;
    OptInt rawStatus;
    OSTREL_POSTURE_RECORD(EncryptionStatus);
};

struct UnknownSourcesState {
    QString model;
    // Plain bools, so an omitted value cannot be told from a reported false.
    bool enabled = false;
    bool callerCanInstall = false;
    OSTREL_POSTURE_RECORD(UnknownSourcesState);
};

struct KnoxStatus {
    bool available = false;
    OptBool warrantyTripped;
    OptString knoxConfig;
    OptString reason;
    OSTREL_POSTURE_RECORD(KnoxStatus);
};

struct PlayIntegrityStatus {
    bool available = false;
    OptString reason;
    OptString token;
    OptString nonce;
    OptString requestedAt;
    OSTREL_POSTURE_RECORD(PlayIntegrityStatus);
};

struct RootCorroborationState {
    bool hasTestKeys = false;
    bool corroborated = false;
    QStringList rootManagementApps;
    OSTREL_POSTURE_RECORD(RootCorroborationState);
};

struct DeviceLockState {
    bool available = false;
    OptBool isSecure;
    OptString reason;
    OSTREL_POSTURE_RECORD(DeviceLockState);
};

// Also the shape of the developer-mode record.
struct ServiceActiveState {
    // Nothing ties this to the fields below: enabled can be empty while available is true, so test
    // both.
    bool available = false;
    OptBool enabled;
    OptString reason;
    OSTREL_POSTURE_RECORD(ServiceActiveState);
};
using DeveloperModeState = ServiceActiveState;

struct VendorPatchState {
    bool available = false;
    OptString date;
    OptString reason;
    OptInt ageDays;
    OptInt ageMonths;
    OSTREL_POSTURE_RECORD(VendorPatchState);
};

struct PatchLevelState {
    bool available = false;
    OptString date;
    OptString source;
    OptString bucket;
    OptString measuredAt;
    OptString buildDate;
    OptString reason;
    OptInt ageDays;
    OptInt ageMonths;
    // The limits of these flags are fixed by their names, while thresholdsMonths is a list of any
    // length. The type does not link the two.
    OptBool exceeds3Months;
    OptBool exceeds6Months;
    OptBool exceeds12Months;
    // A plain list, so a key that was not sent and an empty array look the same.
    QList<qint64> thresholdsMonths;
    std::optional<VendorPatchState> vendorPatch;
    OSTREL_POSTURE_RECORD(PatchLevelState);
};

struct ModuleUpdateState {
    bool available = false;
    OptString packageName;
    OptString versionName;
    OptString date;
    OptString reason;
    OptInt ageDays;
    OptInt ageMonths;
    OSTREL_POSTURE_RECORD(ModuleUpdateState);
};

struct SystemUpdatesState {
    bool available = false;
    OptBool pending;
    OptBool requiresReboot;
    OptBool isSecurityUpdate;
    OptString status;
    OptString targetSecurityPatchLevel;
    OptString source;
    OptString reason;
    // Can be absent while the enclosing record is present.
    std::optional<ModuleUpdateState> moduleUpdate;
    OSTREL_POSTURE_RECORD(SystemUpdatesState);
};

struct CustomizationLayerState {
    bool available = false;
    bool detected = false;
    bool customRom = false;
    OptString name;
    OptString vendor;
    OptString version;
    OptString versionSource;
    OptString reason;
    // A list of pairs instead of a map: finding a name means a linear search, and two records with
    // the same pairs in another order are unequal.
    QList<std::pair<QString, QString>> properties;
    OSTREL_POSTURE_RECORD(CustomizationLayerState);
};

struct DeviceModelState {
    bool available = false;
    OptString manufacturer;
    OptString brand;
    OptString model;
    OptString device;
    OptString product;
    OptString board;
    OptString hardware;
    OptString family;
    OptString socManufacturer;
    OptString socModel;
    OptString fingerprint;
    OptString osVersion;
    OptString patchDate;
    OptString reason;
    OptInt apiLevel;
    OptInt orphanThresholdMonths;
    OptInt patchAgeDays;
    OptInt patchAgeMonths;
    OptBool orphanSuspected;
    std::optional<CustomizationLayerState> customizationLayer;
    OSTREL_POSTURE_RECORD(DeviceModelState);
};

struct StorageCapacityState {
    bool available = false;
    OptInt totalBytes;
    // A qint64 holds byte counts far beyond 4 GiB, where a 32-bit integer would overflow.
    OptInt freeBytes;
    OptInt usedBytes;
    OptInt allocatableBytes;
    OptDouble freePercent;
    OptDouble criticalThresholdPercent;
    OptDouble lowThresholdPercent;
    OptBool critical;
    OptBool low;
    OptString bucket;
    OptString source;
    OptString reason;
    OSTREL_POSTURE_RECORD(StorageCapacityState);
};

struct PermissionCategoryState {
    // A plain bool here, but an optional in ProtectionToolCategoryState, so code shared by the two
    // needs to handle both.
    bool applicable = false;
    OptInt declaredUserApps;
    OptInt grantedUserApps;
    OptInt declaredSystemApps;
    OptInt grantedSystemApps;
    OptDouble userAppPercent;
    OptBool present;
    OptString reason;
    OSTREL_POSTURE_RECORD(PermissionCategoryState);
};

struct AppPermissionApps {
    // An empty count means that it was not reported, which is different from zero apps.
    OptInt total;
    OptInt system;
    OptInt user;
    OptInt host;
    OptInt grantReadable;
    OSTREL_POSTURE_RECORD(AppPermissionApps);
};

struct AppPermissionAuditState {
    bool available = false;
    OptString basis;
    OptBool grantsReadable;
    // Exists even when the agent sent no "apps" object, so look at the counts inside it and not
    // for the record.
    AppPermissionApps apps;
    // The name of a category is the first half of the pair; the record does not repeat it.
    NamedRecords<PermissionCategoryState> categories;
    OptInt userAppsWithAnyDangerous;
    OptInt overexposedUserApps;
    OptInt overexposureThreshold;
    OptDouble userAppsWithAnyDangerousPercent;
    OptString labelRevision;
    OptString reason;
    OSTREL_POSTURE_RECORD(AppPermissionAuditState);
};

struct ProtectionToolCategoryState {
    OptBool applicable;
    OptBool installed;
    OptBool enumerable;
    OptBool engineCapable;
    OptBool supervised;
    OptBool screenTimeReadable;
    OptBool enabled;
    OptInt count;
    OptInt catalogBrands;
    OptInt probeableBrands;
    OptString reason;
    OSTREL_POSTURE_RECORD(ProtectionToolCategoryState);
};

struct ProtectionToolsState {
    bool available = false;
    OptBool enumerable;
    OptString detectionMethod;
    OptInt evaluatedApps;
    NamedRecords<ProtectionToolCategoryState> categories;
    OptString reason;
    OSTREL_POSTURE_RECORD(ProtectionToolsState);
};

struct PrivateDnsState {
    bool available = false;
    OptBool encrypted;
    OptBool strict;
    OptBool loopbackResolver;
    OptBool tunnelPresent;
    OptString mode;
    OptString hostname;
    OptString source;
    OptString reason;
    QStringList servers;
    // Reported separately from servers and not kept equal to its size.
    OptInt serverCount;
    OSTREL_POSTURE_RECORD(PrivateDnsState);
};

struct VpnState {
    bool available = false;
    OptBool active;
    OptBool transportVpn;
    OptBool vpnNetworkPresent;
    OptBool subjectToVpn;
    OptBool knownVpnAppInstalled;
    OptInt tunnelInterfaceCount;
    OptString source;
    OptString reason;
    OSTREL_POSTURE_RECORD(VpnState);
};

struct SuspectedAiTools {
    // Optional, unlike the available flag of the enclosing record, because this record exists even
    // when the agent sent nothing for it.
    OptBool available;
    OptInt count;
    OptInt impersonationCount;
    OptInt unverifiedCount;
    OptString reason;
    OSTREL_POSTURE_RECORD(SuspectedAiTools);
};

struct AiToolsState {
    bool available = false;
    OptBool installed;
    OptInt installedCount;
    OptInt evaluatedApps;
    OptInt catalogBrands;
    OptInt probeableBrands;
    QStringList brands;
    SuspectedAiTools suspected;
    OptString detectionMethod;
    OptString reason;
    OSTREL_POSTURE_RECORD(AiToolsState);
};

struct DebuggingState {
    bool available = false;
    OptBool exposed;
    // Qualifies exposed and has no meaning of its own without it.
    OptBool exposedIsLowerBound;
    OptBool developerModeEnabled;
    OptBool developerModeInferred;
    OptBool adbAvailable;
    OptBool adbEnabled;
    OptBool adbWirelessEnabled;
    OptBool debuggableBuild;
    OptBool debuggerAttached;
    OptString exposureLevel;
    OptString adbReason;
    OptString source;
    OptString reason;
    OSTREL_POSTURE_RECORD(DebuggingState);
};

struct OperatingSystemState {
    bool available = false;
    OptString platform;
    OptString name;
    OptString version;
    OptString build;
    OptString codename;
    OptString releaseFamily;
    OptString securityPatch;
    OptString architecture;
    OptString deviceIdiom;
    OptString source;
    OptString reason;
    // Separate from the version text; one can be filled while the other is empty.
    OptInt majorVersion;
    OptInt minorVersion;
    OptInt patchVersion;
    OptInt apiLevel;
    OptBool preRelease;
    OptBool is64Bit;
    OSTREL_POSTURE_RECORD(OperatingSystemState);
};

// Has no name or severity of its own: what a bucket counts is given by the name paired with it in
// the list that holds it.
struct ThreatBucket {
    OptBool detectable;
    OptInt threatCount;
    OptInt uniqueVariants;
    OptInt affectedApps;
    OptDouble percent;
    OSTREL_POSTURE_RECORD(ThreatBucket);
};

struct BundleReputationState {
    OptInt sideloadTools;
    OptInt brandImpersonation;
    OptInt unknownOrigin;
    OptInt outsideOfficialStore;
    OSTREL_POSTURE_RECORD(BundleReputationState);
};

struct MalwareFamilyEntry {
    OptString family;
    OptString category;
    OptString source;
    OptString confidence;
    OptString severity;
    OptInt occurrences;
    OptInt affectedApps;
    OptBool corroborated;
    OSTREL_POSTURE_RECORD(MalwareFamilyEntry);
};

struct MalwareCapabilities {
    OptInt count;
    OptInt inForceCount;
    OSTREL_POSTURE_RECORD(MalwareCapabilities);
};

struct MalwareFamilyHypotheses {
    OptInt count;
    OSTREL_POSTURE_RECORD(MalwareFamilyHypotheses);
};

struct MalwareSurface {
    OptString platform;
    OptInt appsExamined;
    OptInt binariesExamined;
    OptInt filesScanned;
    OptBool thirdPartyBinariesReadable;
    OptBool hostAppExcluded;
    OSTREL_POSTURE_RECORD(MalwareSurface);
};

struct MalwareTypologyState {
    bool available = false;
    OptBool present;
    OptInt threatCount;
    OptInt uniqueVariants;
    OptInt affectedApps;
    // Kept in the order received and not sorted by count.
    NamedRecords<ThreatBucket> categories;
    NamedRecords<ThreatBucket> subcategories;
    QStringList detectableCategories;
    OptString topCategory;
    // Absent when the agent sent no array.
    std::optional<QList<MalwareFamilyEntry>> families;
    // A plain member, so an empty count inside is the only sign that nothing was reported.
    MalwareCapabilities capabilities;
    MalwareFamilyHypotheses familyHypotheses;
    // Optional, in contrast to the plain records beside it, so test it before reading its counts.
    std::optional<BundleReputationState> bundleReputation;
    MalwareSurface surface;
    OptString reason;
    OSTREL_POSTURE_RECORD(MalwareTypologyState);
};

struct MalwareSeverityState {
    bool available = false;
    OptBool present;
    OptInt threatCount;
    OptInt uniqueVariants;
    NamedRecords<ThreatBucket> distribution;
    OptString highestSeverity;
    // A real number whose range is not fixed here; do not assume a percentage.
    OptDouble weightedScore;
    OptString reason;
    OSTREL_POSTURE_RECORD(MalwareSeverityState);
};

struct SystemSecurityPosture {
    QString osVersion;
    // Zero until read. The optional apiLevel values in deviceModel and operatingSystem are
    // separate and may differ from it.
    qint64 apiLevel = 0;
    QString buildNumber;
    BootloaderState bootloader;
    EncryptionStatus encryption;
    UnknownSourcesState unknownSources;
    KnoxStatus knox;
    PlayIntegrityStatus playIntegrity;
    OptString securityPatch;
    OptString defaultBrowser;
    RootCorroborationState rootCorroboration;
    DeviceLockState deviceLock;
    // Same type as the four members after it, so the compiler would accept a mix-up between them.
    DeveloperModeState developerMode;
    ServiceActiveState gpsActive;
    ServiceActiveState nfcActive;
    ServiceActiveState bluetoothActive;
    ServiceActiveState showPassword;
    OptInt uptimeSeconds;
    // Not linked to requiresReboot in updates, which comes from another key and can be absent
    // along with its record.
    OptBool pendingUpdateReboot;
    // Present only when the agent sent the key.
    std::optional<PatchLevelState> patchLevel;
    std::optional<SystemUpdatesState> updates;
    std::optional<DeviceModelState> deviceModel;
    std::optional<StorageCapacityState> storage;
    std::optional<AppPermissionAuditState> appPermissions;
    std::optional<ProtectionToolsState> protectionTools;
    std::optional<PrivateDnsState> privateDns;
    std::optional<VpnState> vpn;
    std::optional<AiToolsState> aiTools;
    std::optional<DebuggingState> debugging;
    std::optional<OperatingSystemState> operatingSystem;
    std::optional<MalwareTypologyState> malwareTypology;
    // Comes from another key than malwareTypology, so either can be present alone, and their
    // threat counts are not matched.
    std::optional<MalwareSeverityState> malwareSeverity;

    // Throws AgentDecodeError when a real-number field holds non-numeric text.
    OSTREL_POSTURE_RECORD(SystemSecurityPosture);
};

#undef OSTREL_POSTURE_RECORD

} // namespace ostrel
