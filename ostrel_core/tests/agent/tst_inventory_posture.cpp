// The inventory and posture trees: missing and mistyped values per record.

#include "ostrel_core/agent/deep_app_inventory.h"
#include "ostrel_core/posture/system_security_posture.h"

#include <QTest>

#include <nlohmann/json.hpp>

using namespace ostrel;
using Json = nlohmann::ordered_json;

// Pins how loosely typed JSON from a device becomes typed inventory and posture records. Each test
// parses a text and passes it to a fromMap function, then compares either the whole record with
// one built by hand or selected fields. Between them the rows set out the conversion rules:
// numbers and booleans may arrive as text, wrong shapes give defaults, and list entries are
// dropped, defaulted or turned into text depending on the field. Those differences between fields
// are deliberate expectations here, so a shared conversion helper cannot be changed for one field
// without checking the others.
Q_DECLARE_METATYPE(SystemSecurityPosture)
Q_DECLARE_METATYPE(DeepAppInventoryItem)

namespace {
// The ordered type matters in this file: with the default nlohmann type, which sorts its keys, the
// tests of record order below would fail.
Json parse(const QByteArray& text) {
    return Json::parse(text.toStdString());
}
} // namespace

class TestInventoryPosture : public QObject {
    Q_OBJECT

private slots:
    void inventoryItem_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<DeepAppInventoryItem>("expected");

        // An object without keys must equal a default-constructed item, so the defaults in the
        // type are also the decoder's fallbacks.
        QTest::newRow("empty") << QByteArray("{}") << DeepAppInventoryItem{};

        DeepAppInventoryItem origins;
        origins.origin = "system_app";
        origins.isSystemApp = true;
        // The origin wins over the flag: isSystemApp comes out true although the JSON says false.
        QTest::newRow("system origin implies system app")
            << QByteArray(R"({"origin":"system_app","isSystemApp":false})") << origins;

        // No key in the JSON sets isUnknownOrigin; it is derived from the origin text.
        DeepAppInventoryItem unknown;
        unknown.origin = "unknown";
        unknown.isUnknownOrigin = true;
        QTest::newRow("unknown origin") << QByteArray(R"({"origin":"unknown"})") << unknown;

        DeepAppInventoryItem typed;
        // Numbers become text, while null gives an empty string and not the word "null".
        typed.appName = "12";
        typed.packageName = "";
        // Digits in quotes are accepted for whole numbers, here and for apkSizeBytes and the match
        // offset.
        typed.versionCode = 77;
        // "TRUE" counts as true whatever its case, but the number 1 on the next field does not.
        typed.isFromGooglePlayStore = true;
        typed.isLikelySideloaded = false;
        // Entries that are not objects are dropped, so the bare "READ_SMS" and the 7 leave one
        // permission.
        typed.permissions = {{"camera", "CAMERA", true, false}};
        typed.apkHashes.sha256 = "ab";
        typed.apkHashes.apkSizeBytes = 10;
        // Null and empty entries are dropped and the number 5 becomes text, leaving two of the
        // four.
        typed.signature.certSha256 = {"c1", "5"};
        typed.signature.hasTestKeys = true;
        typed.classification.isOutdated = false;
        // 33.7 is cut to 33, not rounded to 34.
        typed.classification.targetSdkVersion = 33;
        // A bad entry becomes 0 and is not dropped. Position carries meaning in this list, so
        // removing the "x" would move the 3 from the third place to the second.
        typed.usageMetrics.hourlyDistribution = {1, 0, 3};
        typed.usageMetrics.batteryMah = 2.5;
        typed.riskyPermissionCombos = {{"sms+net", "high", {"a"}, {}, std::nullopt}};
        typed.yaraMatches = {{"r", {"t"}, QString("ns"), std::nullopt, std::nullopt, 4}};
        // This value is too large for 32 bits, and the JSON writes it with a decimal point; it
        // must still arrive exactly.
        typed.firstInstallTime = 1700000000000;
        QTest::newRow("mistyped values")
            << QByteArray(R"({"appName":12,"packageName":null,"versionCode":"77",)"
                          R"("isFromGooglePlayStore":"TRUE","isLikelySideloaded":1,)"
                          R"("permissions":[{"category":"camera","name":"CAMERA",)"
                          R"("isGranted":"true"},"READ_SMS",7],)"
                          R"("apkHashes":{"sha256":"ab","md5":"","apkSizeBytes":"10"},)"
                          R"("signature":{"certSha256":["c1",null,"",5],"hasTestKeys":"True"},)"
                          R"("classification":{"isOutdated":"false","targetSdkVersion":33.7},)"
                          R"("usageMetrics":{"hourlyDistribution":[1,"x",3],"batteryMah":"2.5"},)"
                          R"("riskyPermissionCombos":[{"name":"sms+net","severity":"high",)"
                          R"("permissions":["a"],"basis":9},"junk"],)"
                          R"("yaraMatches":[{"rule":"r","tags":["t"],"namespace":"ns",)"
                          R"("offset":"4"}],"firstInstallTime":1700000000000.0})")
            << typed;

        // Left untouched on purpose: a list, text, null or number where an object belongs, or an
        // object where a list belongs, must give the same item as empty input.
        DeepAppInventoryItem wrongShapes;
        QTest::newRow("nested values of the wrong kind")
            << QByteArray(R"({"apkHashes":[1],"signature":"s","classification":null,)"
                          R"("usageMetrics":3,"permissions":{"a":1},"yaraMatches":{}})")
            << wrongShapes;
    }
    void inventoryItem() {
        QFETCH(QByteArray, json);
        // The whole item is compared, so a field that changes by accident fails the row even if
        // the row is about another field.
        QTEST(DeepAppInventoryItem::fromMap(parse(json)), "expected");
    }

    void inventoryResult() {
        const auto r = DeepAppInventoryResult::fromMap(parse(R"({
            "status": 1, "items": [{"appName": "a"}, null, {"appName": "b"}],
            "collection_errors": [{"packageName": "p", "message": 5}, "x"],
            "usage_access": {"granted": "true", "reason": ""},
            "started_at": "", "completed_at": "2026-01-01",
            "system_posture": {"b": 1, "a": 2}})"));
        QCOMPARE(r.status, QString("1"));
        // The null between the two apps is skipped, so index 1 is "b".
        QCOMPARE(r.items.size(), 2);
        QCOMPARE(r.items[1].appName, QString("b"));
        // The bare "x" is dropped, and the numeric message 5 is kept as text.
        QCOMPARE(r.collectionErrors, QList<DeepInventoryError>({{"p", "5"}}));
        // Empty text counts as no reason given.
        QCOMPARE(r.usageAccess, (UsageAccess{true, std::nullopt}));
        QCOMPARE(r.startedAt, std::nullopt);
        QCOMPARE(r.completedAt, QString("2026-01-01"));
        QVERIFY(r.systemPosture);
        // The posture keeps its keys as sent. Sorted keys would give a before b.
        QCOMPARE(r.systemPosture->keys(), QStringList({"b", "a"}));
        // Without the key there is no posture at all, which differs from having an empty one.
        QVERIFY(!DeepAppInventoryResult::fromMap(parse("{}")).systemPosture);
    }

    void posture_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<SystemSecurityPosture>("expected");

        QTest::newRow("empty") << QByteArray("{}") << SystemSecurityPosture{};

        SystemSecurityPosture top;
        top.osVersion = "14";
        top.apiLevel = 34;
        // Null gives empty text here, whereas the empty securityPatch on the next line becomes
        // unset.
        top.buildNumber = "";
        top.securityPatch = std::nullopt;
        top.defaultBrowser = "7";
        top.uptimeSeconds = 3600;
        top.pendingUpdateReboot = true;
        QTest::newRow("top-level values mistyped")
            << QByteArray(R"({"osVersion":14,"apiLevel":"34","buildNumber":null,)"
                          R"("securityPatch":"","defaultBrowser":7,"uptime_seconds":"3600",)"
                          R"("pending_update_reboot":"TRUE"})")
            << top;

        // These records are plain members, so there is no "absent" to report: a list, text, null,
        // number or boolean in their place gives a default record.
        SystemSecurityPosture nestedWrong;
        QTest::newRow("always-present records of the wrong kind give defaults")
            << QByteArray(R"({"bootloader":[1],"encryption":"aes","knox":null,"deviceLock":5,)"
                          R"("gpsActive":true,"rootCorroboration":"x"})")
            << nestedWrong;

        SystemSecurityPosture services;
        // An empty verifiedBootState ends up unset, not as empty text.
        services.bootloader = {"locked", true, std::nullopt};
        services.encryption = {"file", 3};
        // callerCanInstall was sent as 1, which is not taken for true.
        services.unknownSources = {"per_app", true, false};
        services.knox = {true, false, std::nullopt, QString("n/a")};
        // Unlike certSha256 in the inventory, this list keeps a null entry, as the word "null".
        services.rootCorroboration = {false, true, {"magisk", "null", "5"}};
        // For an optional flag the number 1 means unknown, so it stays unset and does not turn
        // into false.
        services.gpsActive = {true, std::nullopt, std::nullopt};
        services.developerMode = {false, false, std::nullopt};
        QTest::newRow("nested records")
            << QByteArray(R"({"bootloader":{"state":"locked","locked":"True",)"
                          R"("verifiedBootState":""},"encryption":{"type":"file","rawStatus":"3"},)"
                          R"("unknownSources":{"model":"per_app","enabled":"true",)"
                          R"("callerCanInstall":1},"knox":{"available":true,)"
                          R"("warrantyTripped":false,"reason":"n/a"},)"
                          R"("rootCorroboration":{"corroborated":true,)"
                          R"("rootManagementApps":["magisk",null,5]},)"
                          R"("gpsActive":{"available":"true","enabled":1},)"
                          R"("developerMode":{"enabled":"false"}})")
            << services;

        SystemSecurityPosture optional;
        // The vpn key is present but holds a number: that still creates a record, filled with
        // defaults. Keys missing from the JSON leave their optionals empty, so presence alone
        // decides.
        optional.vpn = VpnState{};
        optional.storage = StorageCapacityState{};
        optional.storage->freePercent = 12.5;
        optional.storage->totalBytes = 100;
        optional.patchLevel = PatchLevelState{};
        // Null and "x" are dropped here, giving two thresholds from four entries. Contrast
        // hourlyDistribution, where a bad entry holds its place as 0.
        optional.patchLevel->thresholdsMonths = {3, 6};
        optional.patchLevel->vendorPatch = VendorPatchState{true, QString("2025-01-01"), {}, {}, 9};
        QTest::newRow("present-only records: a number gives defaults, absence gives none")
            << QByteArray(R"({"vpn":3,"storage":{"freePercent":"12.5","totalBytes":100.0},)"
                          R"("patchLevel":{"thresholdsMonths":[3,"6",null,"x"],)"
                          R"("vendorPatch":{"available":true,"date":"2025-01-01",)"
                          R"("ageMonths":"9"}}})")
            << optional;
    }
    void posture() {
        QFETCH(QByteArray, json);
        QTEST(SystemSecurityPosture::fromMap(parse(json)), "expected");
    }

    // Named records are kept as a list of name and value pairs, so they can be read by index in
    // the order sent.
    void postureNamedRecordsKeepOrder() {
        const auto p = SystemSecurityPosture::fromMap(parse(R"({
            "appPermissions": {"apps": {"total": "40", "user": 12},
                               "categories": {"sms": {"applicable": true, "userAppPercent": 2},
                                              "camera": "bad"},
                               "userAppsWithAnyDangerousPercent": null},
            "malwareSeverity": {"distribution": {"high": {"threatCount": 1, "percent": "50"},
                                                 "low": {}},
                                "weightedScore": 1.5, "highestSeverity": "high"}})"));
        QVERIFY(p.appPermissions);
        QCOMPARE(p.appPermissions->apps.total, qint64(40));
        QCOMPARE(p.appPermissions->apps.user, qint64(12));
        QCOMPARE(p.appPermissions->categories.size(), 2);
        // "camera" sorts before "sms", so this would fail if the names were kept in a sorted map.
        QCOMPARE(p.appPermissions->categories[0].first, QString("sms"));
        QVERIFY(p.appPermissions->categories[0].second.applicable);
        QCOMPARE(p.appPermissions->categories[0].second.userAppPercent, 2.0);
        QCOMPARE(p.appPermissions->categories[1].first, QString("camera"));
        // A category whose value is not an object keeps its name and place, with default contents.
        QCOMPARE(p.appPermissions->categories[1].second, PermissionCategoryState{});
        QVERIFY(p.malwareSeverity);
        QCOMPARE(p.malwareSeverity->distribution[0].first, QString("high"));
        // The text "50" is read as a real number.
        QCOMPARE(p.malwareSeverity->distribution[0].second.percent, 50.0);
        QCOMPARE(p.malwareSeverity->weightedScore, 1.5);
    }

    void malwareTypology() {
        const auto withFamilies = SystemSecurityPosture::fromMap(parse(R"({
            "malwareTypology": {"available": "yes", "threatCount": "2",
                                "families": [{"family": "Joker", "occurrences": "3"}, 4],
                                "capabilities": {"count": 1, "inForceCount": "1"},
                                "bundleReputation": {"sideloadTools": 2},
                                "surface": {"platform": "linux", "filesScanned": 10,
                                            "hostAppExcluded": "true"},
                                "detectableCategories": ["trojan", null]}})"));
        // A reference into withFamilies, which therefore has to outlive it.
        const auto& t = *withFamilies.malwareTypology;
        QVERIFY(!t.available); // "yes" is not true
        QCOMPARE(t.threatCount, qint64(2));
        QVERIFY(t.families);
        // The stray 4 is kept as a default family, so the size stays 2. The permission list of the
        // inventory drops such entries instead.
        QCOMPARE(t.families->size(), 2);
        QCOMPARE((*t.families)[0].family, QString("Joker"));
        QCOMPARE((*t.families)[0].occurrences, qint64(3));
        QCOMPARE((*t.families)[1], MalwareFamilyEntry{});
        QCOMPARE(t.capabilities.inForceCount, qint64(1));
        QVERIFY(t.bundleReputation);
        QCOMPARE(t.bundleReputation->sideloadTools, qint64(2));
        QCOMPARE(t.surface.platform, QString("linux"));
        QCOMPARE(t.surface.hostAppExcluded, true);
        // As with rootManagementApps, null turns into the word "null".
        QCOMPARE(t.detectableCategories, QStringList({"trojan", "null"}));

        const auto noFamilies =
            SystemSecurityPosture::fromMap(parse(R"({"malwareTypology": {"families": {"a": 1}}})"));
        // An object in place of the list leaves families unset rather than empty, so a reader can
        // tell "no list" from "a list with nothing in it".
        QVERIFY(!noFamilies.malwareTypology->families);
        QVERIFY(!noFamilies.malwareTypology->bundleReputation);
    }

    void aiToolsSuspected() {
        const auto with = SystemSecurityPosture::fromMap(
            parse(R"({"aiTools": {"installed": "true", "brands": ["a", 1],
                                  "suspected": {"available": false, "count": "2"}}})"));
        QCOMPARE(with.aiTools->installed, true);
        QCOMPARE(with.aiTools->brands, QStringList({"a", "1"}));
        // Here available is an explicit false. The second half of the test leaves the key out and
        // expects it unset, so the two cases stay apart.
        QCOMPARE(with.aiTools->suspected.available, false);
        QCOMPARE(with.aiTools->suspected.count, qint64(2));
        const auto without =
            SystemSecurityPosture::fromMap(parse(R"({"aiTools": {"suspected": {"count": 1}}})"));
        QCOMPARE(without.aiTools->suspected.available, std::nullopt);
    }

    // Text that is no number is an error for a real-valued field, and it aborts the decoding of
    // the whole posture. Whole-number lists are more lenient: thresholdsMonths merely drops an
    // "x".
    void postureRealTextFails() {
        // Deep inside a named record too.
        QVERIFY_THROWS_EXCEPTION(
            AgentDecodeError, SystemSecurityPosture::fromMap(parse(
                                  R"({"malwareTypology":{"categories":{"x":{"percent":"?"}}}})")));
    }
};

// Runs without a display. The moc include must follow the class, since it holds the meta-object
// code for it.
QTEST_GUILESS_MAIN(TestInventoryPosture)
#include "tst_inventory_posture.moc"
