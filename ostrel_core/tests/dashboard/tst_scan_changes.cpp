// Files added, removed and changed between two scans of the same roots, and which earlier scan
// is the one to compare with.

#include "ostrel_core/dashboard/scan_changes.h"

#include <QTest>

using namespace ostrel;

namespace {

// "path=sha" entries; "path=" for a file without a hash.
AgentScanResult scan(const QString& id, const QStringList& files,
                     ScanStatus status = ScanStatus::completed) {
    // The status defaults to completed because the search for a previous scan passes over the
    // others. The id matters too: rootsFrom() looks up the roots by it.
    AgentScanResult result;
    result.scanId = id;
    result.status = status;
    for (const QString& file : files) {
        const auto parts = file.split(QLatin1Char('='));
        AgentFileHash hash;
        hash.path = parts.value(0);
        // value() gives an empty string when there is no second part, where indexing would assert.
        // Both "path=" and a bare path therefore mean a file without a hash.
        hash.sha256 = parts.value(1);
        result.fileHashes.append(hash);
    }
    return result;
}

// Keeps the order of the list, so comparing the result with an expected list also checks the
// sorting by path.
QStringList paths(const QList<AgentFileHash>& hashes) {
    QStringList out;
    for (const auto& hash : hashes) {
        out << hash.path;
    }
    return out;
}

QStringList paths(const QList<ChangedFileHash>& changed) {
    QStringList out;
    for (const auto& file : changed) {
        out << file.path;
    }
    return out;
}

// Roots by scan id; ids missing from the table have no recorded roots.
ScanRootsLookup rootsFrom(QHash<QString, QStringList> table) {
    // The table is captured by value because the lookup outlives this call.
    return [table](const AgentScanResult& result) -> std::optional<QStringList> {
        // A missing id has to be told apart from an empty list, which stands for the default
        // scope. value() alone would return an empty list for both.
        if (!table.contains(result.scanId)) {
            return std::nullopt;
        }
        return table.value(result.scanId);
    };
}

} // namespace

// The tests go from the parts to the whole: compareScans() on two scans, sameScanRoots() on two
// root lists, previousScanWithSameRoots() on a history, and last changesSincePreviousScan(), which
// joins the three. Scans are built from short strings by scan(), and roots are supplied through a
// lookup instead of being part of the scan.
class TestScanChanges : public QObject {
    Q_OBJECT

private slots:
    void compare_data() {
        QTest::addColumn<QStringList>("earlier");
        QTest::addColumn<QStringList>("newer");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("changed");
        QTest::newRow("both empty")
            << QStringList{} << QStringList{} << QStringList{} << QStringList{} << QStringList{};
        // The input is out of order on purpose, so the expected "/a", "/b" shows that the lists
        // are sorted.
        QTest::newRow("nothing before: all added")
            << QStringList{} << QStringList{"/b=2", "/a=1"} << QStringList{"/a", "/b"}
            << QStringList{} << QStringList{};
        QTest::newRow("nothing after: all removed")
            << QStringList{"/b=2", "/a=1"} << QStringList{} << QStringList{}
            << QStringList{"/a", "/b"} << QStringList{};
        QTest::newRow("added, removed, changed and unchanged, sorted by path")
            << QStringList{"/z/keep=aa", "/m/gone=bb", "/c/edit=cc", "/a/gone=dd"}
            << QStringList{"/c/edit=ee", "/y/new=ff", "/z/keep=aa", "/b/new=11"}
            << QStringList{"/b/new", "/y/new"} << QStringList{"/a/gone", "/m/gone"}
            << QStringList{"/c/edit"};
        QTest::newRow("identical scans")
            << QStringList{"/a=1", "/b=2"} << QStringList{"/a=1", "/b=2"} << QStringList{}
            << QStringList{} << QStringList{};
        QTest::newRow("hash case does not matter")
            << QStringList{"/a=ABCDEF"} << QStringList{"/a=abcdef"} << QStringList{}
            << QStringList{} << QStringList{};
        // Each side lacks one hash: /a before, /b after. An empty hash says nothing about the
        // content, so neither file is listed.
        QTest::newRow("a missing hash is not a change")
            << QStringList{"/a=", "/b=1"} << QStringList{"/a=1", "/b="} << QStringList{}
            << QStringList{} << QStringList{};
        // The first entry, hash 2, is compared with the earlier 1 and gives a change. If the last
        // entry won, 1 would equal 1 and nothing would be listed.
        QTest::newRow("a path listed twice counts once, as first listed")
            << QStringList{"/a=1"} << QStringList{"/a=2", "/a=1"} << QStringList{} << QStringList{}
            << QStringList{"/a"};
        // Paths are compared exactly, unlike hashes, so a rename from /A to /a is one file removed
        // and one added.
        QTest::newRow("paths differ by case")
            << QStringList{"/A=1"} << QStringList{"/a=1"} << QStringList{"/a"} << QStringList{"/A"}
            << QStringList{};
    }
    void compare() {
        QFETCH(QStringList, earlier);
        QFETCH(QStringList, newer);
        QFETCH(QStringList, added);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, changed);
        // No limit is passed, so the lists are complete: the counts have to equal their sizes and
        // nothing may be marked truncated.
        const ScanChanges changes = compareScans(scan("old", earlier), scan("new", newer));
        QCOMPARE(paths(changes.added), added);
        QCOMPARE(paths(changes.removed), removed);
        QCOMPARE(paths(changes.changed), changed);
        QCOMPARE(changes.addedCount, added.size());
        QCOMPARE(changes.removedCount, removed.size());
        QCOMPARE(changes.changedCount, changed.size());
        QCOMPARE(changes.isEmpty(), added.isEmpty() && removed.isEmpty() && changed.isEmpty());
        QVERIFY(!changes.truncated);
    }

    void changedCarriesBothHashes() {
        const ScanChanges changes =
            compareScans(scan("old", {"/etc/hosts=aaa"}), scan("new", {"/etc/hosts=bbb"}));
        // The order within the entry is path, earlier hash, newer hash; swapping the two scans
        // would fail here.
        QCOMPARE(changes.changed, QList<ChangedFileHash>({{"/etc/hosts", "aaa", "bbb"}}));
    }

    void limit_data() {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("listed");
        QTest::addColumn<bool>("truncated");
        // A negative limit means no limit, which sets it apart from 0, where the lists stay empty.
        QTest::newRow("no limit") << -1 << 5 << false;
        QTest::newRow("limit above") << 9 << 5 << false;
        QTest::newRow("limit equal") << 5 << 5 << false;
        // The limit holds for each list by itself: two added and two removed files are kept, not
        // two in total.
        QTest::newRow("limit below") << 2 << 2 << true;
        QTest::newRow("zero lists nothing") << 0 << 0 << true;
    }
    void limit() {
        QFETCH(int, limit);
        // Between the two scans /r1 to /r5 disappear, /a1 to /a5 appear, and /c1 and /c2 change
        // their hash.
        const AgentScanResult before =
            scan("old", {"/r1=1", "/r2=1", "/r3=1", "/r4=1", "/r5=1", "/c1=1", "/c2=1"});
        const AgentScanResult after =
            scan("new", {"/a1=1", "/a2=1", "/a3=1", "/a4=1", "/a5=1", "/c1=2", "/c2=2"});
        const ScanChanges changes = compareScans(before, after, limit);
        // The cast is needed because QTEST reads the column with the type of the actual value, and
        // the column holds int.
        QTEST(int(changes.added.size()), "listed");
        QTEST(int(changes.removed.size()), "listed");
        QTEST(changes.truncated, "truncated");
        // Counts stay whole; the kept entries are the first by path.
        QCOMPARE(changes.addedCount, 5);
        QCOMPARE(changes.removedCount, 5);
        QCOMPARE(changes.changedCount, 2);
        // A limit of 0 leaves the list empty, and first() may not be called on an empty list.
        if (!changes.added.isEmpty()) {
            QCOMPARE(changes.added.first().path, QString("/a1"));
        }
    }

    void sameRoots_data() {
        QTest::addColumn<QStringList>("a");
        QTest::addColumn<QStringList>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("whole device") << QStringList{"/"} << QStringList{"/"} << true;
        // Roots are compared as a set of tidied paths: spaces are trimmed, the trailing slash goes
        // and the order does not count.
        QTest::newRow("trailing slash and spaces")
            << QStringList{"/home/ana/", " /srv"} << QStringList{"/srv", "/home/ana"} << true;
        QTest::newRow("dot segments")
            << QStringList{"/home/ana/../ana/./docs"} << QStringList{"/home/ana/docs"} << true;
        QTest::newRow("duplicates") << QStringList{"/a", "/a"} << QStringList{"/a"} << true;
        // Blank entries are dropped, which leaves an empty list on both sides.
        QTest::newRow("empty entries") << QStringList{"", " "} << QStringList{} << true;
        // An empty list is a scope of its own, so a default scan is not compared with one of the
        // whole device.
        QTest::newRow("default scope is not /") << QStringList{} << QStringList{"/"} << false;
        QTest::newRow("a sub-folder is not the folder")
            << QStringList{"/a"} << QStringList{"/a/b"} << false;
        QTest::newRow("one more root") << QStringList{"/a"} << QStringList{"/a", "/b"} << false;
    }
    void sameRoots() {
        QFETCH(QStringList, a);
        QFETCH(QStringList, b);
        QTEST(sameScanRoots(a, b), "same");
        // The answer may not depend on which scan's roots come first, so each row is also checked
        // the other way round.
        QTEST(sameScanRoots(b, a), "same");
    }

    // Newest first: s5 (shown in most rows) ... s1. -1: no previous scan.
    void previousScan_data() {
        using Roots = QHash<QString, QStringList>;
        QTest::addColumn<QStringList>("history"); // "id:status" with c/e/x for
                                                  // completed/error/cancelled
        QTest::addColumn<Roots>("roots");
        QTest::addColumn<QString>("shown");
        // The expected value is an index into the history. As newer scans come first, an older one
        // has a higher index: from s5 at 0 the next older is 1.
        QTest::addColumn<int>("expected");
        const QStringList all{"s5:c", "s4:c", "s3:c", "s2:c", "s1:c"};
        const Roots slash{
            {"s5", {"/"}}, {"s4", {"/"}}, {"s3", {"/"}}, {"s2", {"/"}}, {"s1", {"/"}}};
        QTest::newRow("the next older with the same roots") << all << slash << "s5" << 1;
        QTest::newRow("from the middle of the history") << all << slash << "s3" << 3;
        QTest::newRow("the oldest has none") << all << slash << "s1" << -1;
        // A copy is changed so that the rows still to come can go on using the plain table.
        Roots mixed = slash;
        mixed["s4"] = {"/home"};
        QTest::newRow("other roots are skipped") << all << mixed << "s5" << 2;
        // s4 ended in an error and s3 was cancelled, so the search passes indexes 1 and 2 and
        // stops at s2, index 3.
        QTest::newRow("failed and cancelled scans are skipped")
            << QStringList{"s5:c", "s4:e", "s3:x", "s2:c", "s1:c"} << slash << "s5" << 3;
        QTest::newRow("a failed scan is not compared")
            << QStringList{"s5:e", "s4:c", "s3:c", "s2:c", "s1:c"} << slash << "s5" << -1;
        Roots unknownOlder = slash;
        unknownOlder.remove("s4");
        QTest::newRow("older scans without roots are skipped") << all << unknownOlder << "s5" << 2;
        // Without roots for the shown scan there is nothing to match, so no older scan qualifies
        // even though they share theirs.
        Roots unknownShown = slash;
        unknownShown.remove("s5");
        QTest::newRow("the shown scan without roots") << all << unknownShown << "s5" << -1;
        QTest::newRow("an id not in the history") << all << slash << "s9" << -1;
        QTest::newRow("empty history") << QStringList{} << slash << "s5" << -1;
    }
    void previousScan() {
        using Roots = QHash<QString, QStringList>;
        QFETCH(QStringList, history);
        // The alias is required: the comma in QHash<QString, QStringList> would split the macro's
        // arguments.
        QFETCH(Roots, roots);
        QFETCH(QString, shown);
        QList<AgentScanResult> scans;
        for (const QString& entry : history) {
            const auto parts = entry.split(QLatin1Char(':'));
            // Letters other than c and e count as cancelled, so a mistyped status in a row would
            // go unnoticed.
            const ScanStatus status = parts[1] == "c"   ? ScanStatus::completed
                                      : parts[1] == "e" ? ScanStatus::error
                                                        : ScanStatus::cancelled;
            // The file list stays empty because the choice rests on status and roots.
            scans.append(scan(parts[0], {}, status));
        }
        const auto index = previousScanWithSameRoots(scans, shown, rootsFrom(roots));
        QTEST(int(index.value_or(-1)), "expected");
    }

    void changesSinceThePreviousScan() {
        // One file edited between two analyses of the same folder; an unrelated scan between.
        const QList<AgentScanResult> history{
            scan("third", {"/data/a.txt=22", "/data/b.txt=bb"}),
            scan("other", {"/tmp/x=1"}),
            scan("first", {"/data/a.txt=11", "/data/b.txt=bb"}),
        };
        // "/data/" and "/data" differ only in the slash and have to match, while "/tmp" makes the
        // search pass over the scan in between.
        const auto roots =
            rootsFrom({{"third", {"/data"}}, {"other", {"/tmp"}}, {"first", {"/data/"}}});
        const auto changes = changesSincePreviousScan(history, "third", roots);
        // Has to come before the lines that read the result: on failure QVERIFY leaves the
        // function, so an empty optional is not dereferenced.
        QVERIFY(changes);
        // a.txt went from 11 to 22 and b.txt kept its hash, so one file is listed.
        QCOMPARE(paths(changes->changed), QStringList{"/data/a.txt"});
        QCOMPARE(changes->addedCount + changes->removedCount, 0);
        // The oldest scan has no predecessor. The result is then nullopt, not an empty set of
        // changes, which would mean that nothing differed.
        QCOMPARE(changesSincePreviousScan(history, "first", roots), std::nullopt);
        // An empty lookup also has to end in nullopt instead of being called.
        QCOMPARE(changesSincePreviousScan(history, "third", ScanRootsLookup()), std::nullopt);
    }
};

// Runs without a display; the scans are built in memory, so the paths in the tables need not exist
// on the machine.
QTEST_GUILESS_MAIN(TestScanChanges)
#include "tst_scan_changes.moc"
