// Decoding of the agent's answers into records, and the helpers around them.

#include "ostrel_core/agent/agent_contracts.h"
#include "ostrel_core/agent/deep_app_inventory.h"
#include "ostrel_core/agent/format_bytes.h"
#include "ostrel_core/posture/system_security_posture.h"

#include <QRegularExpression>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace ostrel;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Feeds small JSON texts to the agent's fromJson decoders and compares the resulting records, with
// an emphasis on absent, mistyped and malformed values. Some tests go on from the decoded record
// to toJson, where exact text and key order count, or to toScanResult, which condenses an agent
// record into the shorter ScanResult. Table-driven tests take their rows from a slot of the same
// name ending in _data. Byte formatting, new analysis ids, scan requests and the copying of
// ScannerState are checked beside them. The tests keep no members, so none depends on another
// having run.
Q_DECLARE_METATYPE(AgentRunStatus)
Q_DECLARE_METATYPE(ScanStatus)
Q_DECLARE_METATYPE(AgentDeviceInfo)
Q_DECLARE_METATYPE(BundleStatus)
Q_DECLARE_METATYPE(AgentSecurityToolInfo)

namespace {
// Malformed text throws out of Json::parse, so a typo in a test's JSON is not mistaken for a
// decoder falling back to defaults. The ordered_json type keeps keys as written, which the
// comparisons of dumped text and of capability order rely on.
Json parse(const char* text) {
    return Json::parse(text);
}
// Local time, because no time spec is given. Tests hand it to fromJson as the second argument, so
// that a missing start time can be compared with a fixed value.
const QDateTime decodeTime(QDate(2026, 1, 2), QTime(3, 4, 5));
} // namespace

// Qt Test calls a slot ending in _data before its namesake, which then runs once per row, so the
// two names have to match. A failed QVERIFY or QCOMPARE returns from the slot at once, and the
// checks after it may rely on that.
class TestAgentContracts : public QObject {
    Q_OBJECT

private slots:
    // One text goes through both decoders, since the two enums share some wire words and disagree
    // on others. The fallbacks differ: an unknown word becomes unavailable as a run status and
    // idle as a scan status.
    void enumDecoding_data() {
        QTest::addColumn<QString>("wire");
        // A column's type must be known to the meta-type system, hence the declarations at the top
        // for the project's own enums and records.
        QTest::addColumn<AgentRunStatus>("runStatus");
        QTest::addColumn<ScanStatus>("scanStatus");
        QTest::newRow("warming") << "warming" << AgentRunStatus::initializing << ScanStatus::idle;
        QTest::newRow("running") << "running" << AgentRunStatus::idle << ScanStatus::idle;
        QTest::newRow("stopping") << "stopping" << AgentRunStatus::stopped << ScanStatus::idle;
        QTest::newRow("scanning") << "scanning" << AgentRunStatus::scanning << ScanStatus::scanning;
        // The spelling with one l is accepted as a scan status, while the run status decoder gives
        // its fallback for it.
        QTest::newRow("canceled") << "canceled" << AgentRunStatus::unavailable
                                  << ScanStatus::cancelled;
        QTest::newRow("error") << "error" << AgentRunStatus::error << ScanStatus::error;
        // Matching is exact: the capital S turns a word that both decoders know into an unknown
        // one.
        QTest::newRow("case matters")
            << "Scanning" << AgentRunStatus::unavailable << ScanStatus::idle;
    }
    void enumDecoding() {
        QFETCH(QString, wire);
        QTEST(agentRunStatusFromString(wire), "runStatus");
        QTEST(scanStatusFromString(wire), "scanStatus");
    }

    // Unknown words are handled in two ways. The status, type and periodicity decoders return a
    // neutral enumerator, while scanRunPhaseFromString returns nullopt and leaves the choice to
    // its caller.
    void enumWireStrings() {
        QCOMPARE(agentRunStatusFromString(std::nullopt), AgentRunStatus::unavailable);
        QCOMPARE(analysisTypeFromString(QString("automatic")), AnalysisType::automatic);
        QCOMPARE(analysisTypeFromString(QString("AUTOMATIC")), AnalysisType::manual);
        QCOMPARE(analysisPeriodicityFromString(QString("biweekly")), AnalysisPeriodicity::biweekly);
        QCOMPARE(analysisPeriodicityFromString(QString("yearly")), AnalysisPeriodicity::none);
        QCOMPARE(scanRunPhaseFromString("embeddedDomains"),
                 std::optional(ScanRunPhase::embeddedDomains));
        QCOMPARE(scanRunPhaseFromString("embedded_domains"), std::nullopt);
        // Casting the index relies on the phases being numbered from 0 to scanRunPhaseCount - 1
        // without gaps. A phase within that count whose wire string the decoder does not know
        // fails the round trip here.
        for (int i = 0; i < scanRunPhaseCount; ++i) {
            const auto phase = ScanRunPhase(i);
            QCOMPARE(scanRunPhaseFromString(toWireString(phase)),
                     std::optional<ScanRunPhase>(phase));
        }
        QStringList labels;
        // The labels are compared in the order of this list, so a status inserted here needs its
        // label at the same place below.
        for (auto s : {ScanStatus::idle, ScanStatus::scanning, ScanStatus::validating,
                       ScanStatus::completed, ScanStatus::error, ScanStatus::cancelled}) {
            labels << statusLabel(s);
            QCOMPARE(scanStatusFromString(toWireString(s)), s);
        }
        QCOMPARE(labels, QStringList({"Idle", "Scanning", "Validating", "Completed", "Error",
                                      "Cancelled"}));
    }

    // Covers an empty object, a value of the wrong kind, and a mix of capability forms: a plain
    // boolean, objects with loosely typed fields, and a bare number. The last record is then
    // written back to show its normalised form.
    void health() {
        QCOMPARE(AgentHealth::fromJson(parse("{}")).status, AgentRunStatus::unavailable);
        QCOMPARE(AgentHealth::fromJson(parse("[]")).status, AgentRunStatus::unavailable);
        const auto h = AgentHealth::fromJson(parse(R"({
            "status": "warming", "last_error": 5, "uptime": 3,
            "capabilities": {"desktop_agent": true, "full_analysis": {"available": "TRUE",
                             "version": 2}, "yara": {"available": 1, "reason": null}, "x": 7}})"));
        QCOMPARE(h.status, AgentRunStatus::initializing);
        QCOMPARE(h.lastError, QString("5"));
        const auto& caps = h.capabilities;
        QCOMPARE(caps.entries().size(), 4);
        QCOMPARE(caps.entries()[0].key, QString("desktop_agent"));
        // The key is stored in the capability itself, so the shorthand boolean still yields a full
        // record, with no reason and no version.
        QCOMPARE(caps.desktopAgent(), (AgentCapability{"desktop_agent", true, {}, {}}));
        // The text TRUE counts as true in spite of its case, and the numeric version 2 turns into
        // text.
        QCOMPARE(caps.fullAnalysis(), (AgentCapability{"full_analysis", true, {}, QString("2")}));
        QVERIFY(caps[QStringLiteral("yara")].available);
        // A value that is neither boolean nor object reads as an object of defaults.
        QCOMPARE(caps[QStringLiteral("x")], (AgentCapability{"x", false, {}, {}}));
        // Looking up an absent key gives an unavailable capability carrying that key, not an
        // error. The dump below shows that the lookup adds no entry.
        QCOMPARE(caps[QStringLiteral("missing")], (AgentCapability{"missing", false, {}, {}}));
        QVERIFY(caps.canRunFullAnalysis());
        // Writing uses the object form even for entries read from a boolean or a number. Optional
        // fields without a value are left out, which is why the null reason of yara leaves no key.
        QCOMPARE(caps.toJson().dump(),
                 std::string(R"({"desktop_agent":{"available":true},)"
                             R"("full_analysis":{"available":true,"version":"2"},)"
                             R"("yara":{"available":true},"x":{"available":false}})"));
    }

    // Full analysis needs the full_analysis capability together with a runner, either
    // desktop_agent or android_native_services. The last row shows that an entry set to false
    // counts the same as an absent one.
    void canRunFullAnalysis_data() {
        QTest::addColumn<QByteArray>("capabilities");
        QTest::addColumn<bool>("expected");
        QTest::newRow("desktop and full")
            << QByteArray(R"({"desktop_agent":true,"full_analysis":true})") << true;
        QTest::newRow("android and full")
            << QByteArray(R"({"android_native_services":true,"full_analysis":true})") << true;
        QTest::newRow("no runner") << QByteArray(R"({"full_analysis":true})") << false;
        QTest::newRow("no full") << QByteArray(R"({"desktop_agent":true})") << false;
        QTest::newRow("full off") << QByteArray(R"({"desktop_agent":true,"full_analysis":false})")
                                  << false;
    }
    void canRunFullAnalysis() {
        QFETCH(QByteArray, capabilities);
        QTEST(AgentCapabilities::fromJson(Json::parse(capabilities.toStdString()))
                  .canRunFullAnalysis(),
              "expected");
    }

    // Health built without an agent answer still lists a full set of capabilities. The keys are
    // compared in order, so a new capability needs its key at the same position here.
    void unavailableHealth() {
        const auto h = AgentHealth::unavailable("no python");
        QCOMPARE(h.status, AgentRunStatus::unavailable);
        QCOMPARE(h.lastError, QString("no python"));
        QStringList keys;
        for (const auto& c : h.capabilities.entries()) {
            keys << c.key;
        }
        QCOMPARE(keys, QStringList({"desktop_agent", "file_hashing", "device_info", "network_info",
                                    "connection_observables", "dns_cache", "browser_history",
                                    "threat_intel", "full_analysis", "yara", "clamav",
                                    "external_api", "android_native_services", "remote_analysis"}));
        // The given message is attached to the desktop agent but not to clamav, which has no
        // reason, nor to remote_analysis, which has a fixed one of its own.
        QCOMPARE(h.capabilities.desktopAgent().reason, QString("no python"));
        QCOMPARE(h.capabilities.clamav().reason, std::nullopt);
        // The Android services stay available although the agent is not, so a runner exists. The
        // refusal of full analysis further down therefore has to come from the full_analysis
        // entry.
        QVERIFY(h.capabilities.androidNativeServices().available);
        QCOMPARE(h.capabilities[QStringLiteral("remote_analysis")].reason,
                 QString("Reserved for backend analysis"));
        QVERIFY(!h.capabilities.canRunFullAnalysis());
        // A reason-less unavailable capability writes only its availability.
        QCOMPARE(AgentCapability::unavailable("k").toJson().dump(),
                 std::string(R"({"available":false})"));
    }

    // Unlike the device and tool records, this one does not convert between kinds: text for a
    // boolean or a number, or a number for the file name, leaves the default. A real size loses
    // its fraction, so 12.8 becomes 12.
    void bundleStatus_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<BundleStatus>("expected");
        QTest::newRow("full") << QByteArray(
                                     R"({"available":true,"filename":"b.zip","size_bytes":12.8})")
                              << BundleStatus{true, QString("b.zip"), 12};
        QTest::newRow("text values are not trusted")
            << QByteArray(R"({"available":"true","filename":3,"size_bytes":"100"})")
            << BundleStatus{};
        QTest::newRow("not an object") << QByteArray("null") << BundleStatus{};
    }
    void bundleStatus() {
        QFETCH(QByteArray, json);
        QTEST(BundleStatus::fromJson(Json::parse(json.toStdString())), "expected");
    }

    // Fields are read leniently here: 7 and true become text, the quoted 2048 becomes a number,
    // and 3.9 is cut to 3. A null or unparsable value leaves its field at the default and does not
    // spoil the others.
    void deviceInfo_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<AgentDeviceInfo>("expected");
        QTest::newRow("empty") << QByteArray("{}") << AgentDeviceInfo{};
        // The array holds a plausible object, yet it is not unwrapped: the top level itself has to
        // be an object.
        QTest::newRow("not an object") << QByteArray("[{\"hostname\":\"h\"}]") << AgentDeviceInfo{};
        // Fields not set here have to match a default-constructed record. That covers the null os,
        // and also username, a key in the input that must leave no mark on the comparison.
        AgentDeviceInfo typed;
        typed.hostname = "7";
        typed.cpu = "true";
        typed.totalRamMb = 2048;
        typed.availableRamMb = 3;
        QTest::newRow("mistyped and numbers as text")
            << QByteArray(R"({"hostname":7,"cpu":true,"total_ram_mb":"2048",)"
                          R"("available_ram_mb":3.9,"os":null,"username":"u"})")
            << typed;
        AgentDeviceInfo garbage;
        QTest::newRow("unparsable numbers")
            << QByteArray(R"({"total_ram_mb":"lots","available_ram_mb":[1]})") << garbage;
    }
    void deviceInfo() {
        QFETCH(QByteArray, json);
        QTEST(AgentDeviceInfo::fromJson(Json::parse(json.toStdString())), "expected");
    }

    // Each row is checked in both directions: the JSON is decoded and compared as a record, then
    // the record is encoded and compared as text. The second text differs from the input because
    // defaults are filled in and values take their proper types.
    void securityTool_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<AgentSecurityToolInfo>("expected");
        QTest::addColumn<QByteArray>("reencoded");
        // A bare number decodes to a record of defaults, which shows the keys that are written
        // regardless. The version and install date are missing from that text because they are
        // written when they have a value.
        QTest::newRow("defaults") << QByteArray("5") << AgentSecurityToolInfo{}
                                  << QByteArray(R"({"name":"Unknown","category":"unknown",)"
                                                R"("vendor":"Unknown","is_active":false,)"
                                                R"("configurations":{}})");
        AgentSecurityToolInfo full;
        full.name = "Guard";
        full.version = "1.2";
        full.installDate = "2025-01-01";
        full.isActive = true;
        // The key z comes before a, which a container sorted by key would swap. Comparing the
        // dumped text at the end catches such a loss of order.
        full.configurations = JsonObject(Json::parse(R"({"z":1,"a":[true]})"));
        QTest::newRow("full, key order kept")
            << QByteArray(R"({"name":"Guard","version":1.2,"install_date":"2025-01-01",)"
                          R"("is_active":"True","configurations":{"z":1,"a":[true]}})")
            << full
            << QByteArray(R"({"name":"Guard","category":"unknown","vendor":"Unknown",)"
                          R"("version":"1.2","install_date":"2025-01-01","is_active":true,)"
                          R"("configurations":{"z":1,"a":[true]}})");
    }
    void securityTool() {
        QFETCH(QByteArray, json);
        QFETCH(AgentSecurityToolInfo, expected);
        QFETCH(QByteArray, reencoded);
        const auto tool = AgentSecurityToolInfo::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(tool, expected);
        QCOMPARE(QByteArray::fromStdString(tool.toJson().dump()), reencoded);
    }

    // The two lists treat bad entries differently. In local_ips the null is dropped and the number
    // 4 becomes text, leaving two of three entries. In interfaces the bare word eth0 stays as a
    // record of defaults, so positions match those in the JSON.
    void networkInfo() {
        const auto info = AgentNetworkInfo::fromJson(parse(R"({
            "hostname": "h", "local_ips": ["10.0.0.2", null, 4],
            "interfaces": [{"name": "lo", "addresses": ["127.0.0.1"], "is_loopback": "true"},
                           "eth0"]})"));
        QCOMPARE(info.localIps, QStringList({"10.0.0.2", "4"}));
        QCOMPARE(info.interfaces.size(), 2);
        QCOMPARE(info.interfaces[0], (AgentNetworkInterface{"lo", {"127.0.0.1"}, true}));
        QCOMPARE(info.interfaces[1], AgentNetworkInterface{});
    }

    // An empty object is a valid answer. The fallback time fills startedAt but not completedAt, so
    // an analysis without times reads as started and not finished. Nested blocks stay unset and do
    // not become empty records.
    void analysisResultDefaults() {
        const auto a = AgentAnalysisResult::fromJson(parse("{}"), decodeTime);
        QCOMPARE(a.analysisId, QString());
        QCOMPARE(a.status, ScanStatus::idle);
        QCOMPARE(a.startedAt, decodeTime);
        QCOMPARE(a.completedAt, std::nullopt);
        QCOMPARE(a.duration, 0ms);
        QVERIFY(!a.scanResult);
        QVERIFY(!a.appInventory);
        QVERIFY(!a.systemPosture);
        QVERIFY(a.tiStats.isEmpty());
        QCOMPARE(a.analysisType, AnalysisType::manual);
        QCOMPARE(a.periodicity, AnalysisPeriodicity::none);
    }

    // One answer mixes well-formed and mistyped parts, which shows that a bad field does not
    // disturb its neighbours.
    void analysisResult() {
        const auto a = AgentAnalysisResult::fromJson(parse(R"({
            "analysis_id": "an-1", "status": "canceled",
            "started_at": "2026-01-02T03:04:05Z", "completed_at": "",
            "duration_ms": "1500",
            "observables": {"active_ips": ["1.1.1.1"], "domains": ["a.example"],
                            "connections": [{"ip": "1.1.1.1", "port": "443"}, {"port": "x"}]},
            "threat_matches": [5, {"observable": "evil.example", "source": "feed"}],
            "hash_matches": "none",
            "collection_errors": [{"path": "/p"}],
            "security_tools": [{"name": "Guard", "is_active": 1}],
            "scan_result": "x",
            "ti_stats": {"hits": 2},
            "app_inventory": {"status": "ok", "items": [{"packageName": "p"}, 3]},
            "system_posture": {"osVersion": "13", "vpn": {"available": true}},
            "analysis_type": "automatic", "periodicity": "weekly"})"),
                                                     decodeTime);
        QCOMPARE(a.analysisId, QString("an-1"));
        QCOMPARE(a.status, ScanStatus::cancelled);
        // The trailing Z makes this UTC, whereas decodeTime has the same digits in local time.
        QCOMPARE(a.startedAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
        QCOMPARE(a.completedAt, std::nullopt);
        QCOMPARE(a.duration, 1500ms);
        // One address and one domain make 2; the two connections are not added.
        QCOMPARE(a.observables.totalCount(), 2);
        QCOMPARE(a.observables.connections.size(), 2);
        QCOMPARE(a.observables.connections[0].port, qint64(443));
        // A port that is not a number is absent, so it cannot be mistaken for port 0.
        QCOMPARE(a.observables.connections[1].port, std::nullopt);
        // Entries that are not objects become records of defaults; none is dropped.
        QCOMPARE(a.threatMatches.size(), 2);
        QCOMPARE(a.threatMatches[0], (AgentThreatMatch{"", "unknown"}));
        QCOMPARE(a.threatMatches[1], (AgentThreatMatch{"evil.example", "feed"}));
        // Text in place of a list gives an empty list; it is not treated as a single match.
        QVERIFY(a.hashMatches.isEmpty());
        QCOMPARE(a.collectionErrors, QList<AgentScanError>({{"/p", "Unknown error"}}));
        QVERIFY(a.securityTools[0].isActive);
        // The text x is not null, so the block exists, as a scan of defaults that takes over the
        // fallback time given to the outer decode. This check has to come before the arrow
        // accesses below, which need a value to be present.
        QVERIFY(a.scanResult);
        QCOMPARE(a.scanResult->scanId, QString());
        QCOMPARE(a.scanResult->startedAt, decodeTime);
        QCOMPARE(a.tiStats.keys(), QStringList({"hits"}));
        QVERIFY(a.appInventory);
        QCOMPARE(a.appInventory->items.size(), 1); // inventory lists keep objects only
        QVERIFY(a.systemPosture);
        QCOMPARE(a.systemPosture->osVersion, QString("13"));
        QVERIFY(a.systemPosture->vpn && a.systemPosture->vpn->available);
        QCOMPARE(a.analysisType, AnalysisType::automatic);
        QCOMPARE(a.periodicity, AnalysisPeriodicity::weekly);
    }

    // An explicit null counts as an absent block, in contrast to the misplaced text in the
    // previous test, which gives a block of defaults. The unparsable duration becomes zero.
    void analysisResultNullBlocks() {
        const auto a = AgentAnalysisResult::fromJson(
            parse(R"({"scan_result": null, "app_inventory": null, "system_posture": null,
                      "duration_ms": "abc"})"));
        QVERIFY(!a.scanResult);
        QVERIFY(!a.appInventory);
        QVERIFY(!a.systemPosture);
        QCOMPARE(a.duration, 0ms);
    }

    // Reals in the posture and inventory blocks are a strict part of the decoding. Where a bad
    // integer gives a default, a word in freePercent or batteryMah throws AgentDecodeError out
    // through the nested decoders, and the caller gets no record, not even the parts that were
    // fine.
    void analysisResultBadRealFailsDecode() {
        QVERIFY_THROWS_EXCEPTION(AgentDecodeError,
                                 AgentAnalysisResult::fromJson(parse(R"({"system_posture":
                {"storage": {"freePercent": "n/a"}}})")));
        QVERIFY_THROWS_EXCEPTION(AgentDecodeError,
                                 AgentAnalysisResult::fromJson(parse(R"({"app_inventory":
                {"items": [{"usageMetrics": {"batteryMah": "high"}}]}})")));
    }

    // Decodes a scan on its own, then condenses it with toScanResult, which takes over the id and
    // the file count and picks the message of the first error.
    void scanResult() {
        const auto s = AgentScanResult::fromJson(parse(R"({
            "scan_id": "s1", "status": "completed", "scanned_files": "12",
            "skipped_files": 1.9, "total_bytes": 1536,
            "file_hashes": [{"path": "/a", "sha256": "ab", "size_bytes": "10",
                             "modified_at": "2026-01-02T00:00:00Z", "created_at": "never"}],
            "errors": [{"path": "/b", "message": "denied"}, {"path": "/c"}],
            "yara_matches": [{"path": "/a", "rule": "r", "namespace": "n", "tags": ["t"]}],
            "clamav_findings": [{"path": "/a", "signature": "Eicar"}, null]})"),
                                                 decodeTime);
        QCOMPARE(s.scannedFiles, 12);
        QCOMPARE(s.skippedFiles, 1);
        QCOMPARE(s.totalBytesLabel(), QString("1.50 KB"));
        QCOMPARE(s.fileHashes.size(), 1);
        QCOMPARE(s.fileHashes[0].sizeBytes, 10);
        QCOMPARE(s.fileHashes[0].md5, std::nullopt);
        QVERIFY(s.fileHashes[0].modifiedAt);
        QCOMPARE(s.fileHashes[0].createdAt, std::nullopt);
        // The namespace and tags in the input play no part in the expected value.
        QCOMPARE(s.yaraMatches, QList<YaraMatch>({{"/a", "r"}}));
        QCOMPARE(s.clamavFindings.size(), 2);
        QCOMPARE(s.clamavFindings[1], ClamavFinding{});
        const ScanResult r = s.toScanResult();
        QCOMPARE(r.id, QString("s1"));
        QCOMPARE(r.filesScanned, 12);
        QCOMPARE(r.error, QString("denied"));
    }

    // The details page shows microseconds: the scan and file times keep them.
    void scanResultKeepsMicroseconds() {
        // QDateTime holds milliseconds, so the digits below go into a separate count. At an offset
        // of one hour, 03:04:05.123456 becomes 02:04:05.123 UTC plus 456. The fraction .5 is 500
        // milliseconds and leaves 0.
        const auto s = AgentScanResult::fromJson(parse(R"({
            "scan_id": "s1", "started_at": "2026-01-02T03:04:05.123456+01:00",
            "completed_at": "2026-01-02T02:10:00.5Z",
            "file_hashes": [{"path": "/a", "modified_at": "2026-01-02T00:00:00.000007Z",
                             "created_at": "2026-01-01T00:00:00Z"}]})"),
                                                 decodeTime);
        QCOMPARE(s.startedAt, QDateTime(QDate(2026, 1, 2), QTime(2, 4, 5, 123), Qt::UTC));
        QCOMPARE(s.startedAtMicros, 456);
        QCOMPARE(s.completedAtMicros, 0);
        QCOMPARE(s.fileHashes[0].modifiedAtMicros, 7);
        QCOMPARE(s.fileHashes[0].createdAtMicros, 0);
        const auto missing =
            AgentScanResult::fromJson(parse(R"({"started_at": "soon"})"), decodeTime);
        // An unreadable time takes the fallback, and its microsecond count is 0.
        QCOMPARE(missing.startedAt, decodeTime);
        QCOMPARE(missing.startedAtMicros, 0);
    }

    // The file count comes from the scan when there is one, otherwise from the observables, here 3
    // addresses + 1 domain = 4. The error comes from the collection errors first and then from the
    // scan's own. In the last two rows a scan exists without a count, so the result is 0.
    void toScanResult_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("filesScanned");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::newRow("observables counted without a scan")
            << QByteArray(R"({"observables":{"active_ips":["a","b","c"],"domains":["d"]}})")
            << qint64(4) << std::optional<QString>();
        QTest::newRow("scan files win over observables")
            << QByteArray(R"({"observables":{"urls":["u"]},"scan_result":{"scanned_files":9}})")
            << qint64(9) << std::optional<QString>();
        QTest::newRow("collection error first")
            << QByteArray(R"({"collection_errors":[{"message":"dns"}],)"
                          R"("scan_result":{"errors":[{"message":"io"}]}})")
            << qint64(0) << std::optional<QString>("dns");
        QTest::newRow("then the scan's error")
            << QByteArray(R"({"scan_result":{"errors":[{"message":"io"}]}})") << qint64(0)
            << std::optional<QString>("io");
    }
    void toScanResult() {
        QFETCH(QByteArray, json);
        const auto r =
            AgentAnalysisResult::fromJson(Json::parse(json.toStdString())).toScanResult();
        QTEST(r.filesScanned, "filesScanned");
        QTEST(r.error, "error");
    }

    // Units step by 1024 and values carry two decimals, with zero as the exception. The numbers
    // are cast to qint64 because a row value has to have exactly the column's type.
    void formatBytes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("one") << qint64(1) << "1.00 B";
        QTest::newRow("1023") << qint64(1023) << "1023.00 B";
        QTest::newRow("1024") << qint64(1024) << "1.00 KB";
        QTest::newRow("1536") << qint64(1536) << "1.50 KB";
        QTest::newRow("MiB") << qint64(1048576) << "1.00 MB";
        // The unit is chosen before rounding: (2^30 - 1) / 2^20 is just below 1024, so the value
        // stays in MB and then rounds up to 1024.00.
        QTest::newRow("GiB less one") << (qint64(1) << 30) - 1 << "1024.00 MB";
        // TB is the largest unit, so 2^50 / 2^40 = 1024 is not carried further.
        QTest::newRow("2^50") << (qint64(1) << 50) << "1024.00 TB";
        QTest::newRow("negative stays in bytes") << qint64(-2048) << "-2048.00 B";
    }
    void formatBytes() {
        QFETCH(qint64, bytes);
        // The qualification is needed: inside the class the plain name finds this slot, which
        // takes no arguments.
        QTEST(ostrel::formatBytes(bytes), "expected");
    }

    // A request without settings still writes its lists, as empty arrays, and does not leave the
    // keys out.
    void scanRequest() {
        QCOMPARE(AgentScanRequest{}.toJson().dump(),
                 std::string(R"({"paths":[],"excluded_extensions":[],"excluded_directories":[]})"));
        const AgentScanRequest roots{{"/home/a", "/tmp"}};
        QCOMPARE(roots.toJson()["paths"].dump(), std::string(R"(["/home/a","/tmp"])"));
    }

    // The pattern pins the two places that a random version 4 UUID does not leave to chance: the
    // third group starts with 4, and the fourth with 8, 9, a or b. It also demands lower case and
    // no braces.
    void newAnalysisIdIsRandomV4() {
        static const QRegularExpression v4(
            "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
        const QString a = newAnalysisId();
        QVERIFY2(v4.match(a).hasMatch(), qPrintable(a));
        QVERIFY(a != newAnalysisId());
    }

    // copyWith treats its arguments differently. The progress is taken as given, so nullopt clears
    // it and a caller that wants to keep it has to pass it again. Events are kept when the
    // argument is left out and replaced when one is given, even an empty list.
    void scannerState() {
        ScannerState s;
        QCOMPARE(s.status, ScanStatus::idle);
        s.status = ScanStatus::scanning;
        s.results = {{"r1", 3, {}}};
        s.events = {{decodeTime, "a"}};
        s.progress = ScanProgress{"x", 10, 5s, ScanRunPhase::hash};
        s.analysisId = "id";
        const ScannerState cleared = s.copyWith(std::nullopt);
        QCOMPARE(cleared.progress, std::nullopt);
        QCOMPARE(cleared.events, s.events);
        QCOMPARE(cleared.analysisId, QString("id"));
        const ScannerState moved = s.copyWith(ScanProgress{"y", 20, {}, {}}, QList<ScanEvent>{});
        QCOMPARE(moved.progress->label, QString("y"));
        QVERIFY(moved.events.isEmpty());
        QCOMPARE(moved.status, ScanStatus::scanning);
        // Results are one entry per id, whatever else they carry.
        QCOMPARE((ScanResult{"r1", 1, {}}), (ScanResult{"r1", 2, QString("e")}));
        // Equality looks at the id alone, so the hash has to as well; otherwise equal results
        // could land in different buckets of a QSet or QHash.
        QCOMPARE(qHash(ScanResult{"r1", 1, {}}), qHash(ScanResult{"r1", 2, {}}));
        QVERIFY(!(ScanResult{"r1", 1, {}} == ScanResult{"r2", 1, {}}));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The .moc include follows because
// a Q_OBJECT class defined in a .cpp file needs its moc output compiled after the class.
QTEST_GUILESS_MAIN(TestAgentContracts)
#include "tst_agent_contracts.moc"
