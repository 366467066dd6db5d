/*
 * Checks that the Spanish catalogue translates the strings that the sources mark for translation.
 * translatableSources lists the files, lupdate merges their strings into a temporary copy of the
 * catalogue, and untranslated reads that copy and returns the messages that lack a translation.
 * The catalogue in the source tree is only read. A second test feeds the reader a small fixture,
 * so a reader that finds nothing would itself fail.
 */
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Also carries reader failures, with "?" as the context, so an unreadable or broken file fails the
// test just as a missing translation does.
struct Missing {
    QString context;
    QString source;
};

// Every translatable source file of the UI kit, the app and the core logic (the survey forms'
// texts), tests excluded.
QStringList translatableSources(const QString& root) {
    QStringList files;
    for (const QString& dir : {QStringLiteral("ostrel_ui"), QStringLiteral("ostrel_app"),
                               QStringLiteral("ostrel_core")}) {
        QDirIterator it(root + "/" + dir, {"*.cpp", "*.h", "*.qml"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.contains("/tests/")) {
                files << path;
            }
        }
    }
    // Directory iteration has no guaranteed order; sorting gives lupdate the same list on every
    // run.
    files.sort();
    return files;
}

// Messages of a .ts file that are new or left unfinished (vanished and obsolete ones aside),
// and numerus messages without both Spanish forms.
QList<Missing> untranslated(const QString& tsPath) {
    QList<Missing> missing;
    QFile file(tsPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {{"?", "cannot read " + tsPath}};
    }
    QXmlStreamReader xml(&file);
    // These fields describe the message being read: its start tag resets them, the tags inside
    // fill them, and its end tag decides whether it is reported.
    QString context;
    QString source;
    bool numerus = false;
    int forms = 0;
    bool bad = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("context")) {
                context.clear();
            } else if (name == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                source.clear();
                numerus = xml.attributes().value("numerus") == QLatin1String("yes");
                forms = 0;
                bad = false;
            } else if (name == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (name == QLatin1String("translation")) {
                const auto type = xml.attributes().value("type");
                if (type == QLatin1String("vanished") || type == QLatin1String("obsolete")) {
                    // An empty source makes the end tag skip the message, since a retired string
                    // needs no translation.
                    source.clear();
                    continue;
                }
                bad = type == QLatin1String("unfinished");
                // In a numerus message the text sits in child elements, on which readElementText
                // would raise an error, so only plain messages are read here.
                if (!numerus && xml.readElementText().trimmed().isEmpty()) {
                    bad = true;
                }
            } else if (name == QLatin1String("numerusform")) {
                if (!xml.readElementText().trimmed().isEmpty()) {
                    ++forms;
                }
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            // A numerus message with one filled and one blank form has forms = 1, which is below
            // 2, so it is reported even when it is not marked unfinished.
            if (!source.isEmpty() && (bad || (numerus && forms < 2))) {
                missing.append({context, source});
            }
        }
    }
    // A parse error also ends the loop, so without this check a broken file would look complete
    // from the error onwards.
    if (xml.hasError()) {
        missing.append({"?", "broken XML: " + xml.errorString()});
    }
    return missing;
}

} // namespace

class TstCatalogueComplete : public QObject {
    Q_OBJECT

private slots:
    // Runs lupdate over the sources into a copy of the Spanish catalogue: any string that the
    // code shows but the catalogue does not translate comes out as unfinished.
    void spanishCatalogueCoversEverySourceString() {
        const QString root = qEnvironmentVariable("OSTREL_SOURCE_DIR");
        const QString lupdate = qEnvironmentVariable("OSTREL_LUPDATE");
        // Both paths come from the environment; a run without them fails here instead of passing
        // with nothing checked.
        QVERIFY2(!root.isEmpty() && !lupdate.isEmpty(), "run through ctest");

        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString ts = tmp.filePath("ostrel_es.ts");
        QVERIFY(QFile::copy(root + "/ostrel_l10n/ostrel_es.ts", ts));
        // The copy takes over the permissions of its source, so from a read-only tree lupdate
        // could not write to it.
        QFile::setPermissions(ts, QFile::ReadOwner | QFile::WriteOwner);

        QFile list(tmp.filePath("sources.lst"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(translatableSources(root).join('\n').toUtf8());
        // Closing flushes the list to disk before lupdate opens it through the "@" argument, which
        // keeps the command line short however many files there are.
        list.close();

        QProcess p;
        p.start(lupdate, {"-silent", "-locations", "none", "@" + list.fileName(), "-ts", ts});
        // This is also false when lupdate could not be started, not only after the two minutes
        // have passed.
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());

        const QList<Missing> missing = untranslated(ts);
        QStringList lines;
        for (const Missing& m : missing) {
            lines << QStringLiteral("  [%1] %2").arg(m.context, m.source);
        }
        QVERIFY2(missing.isEmpty(),
                 qPrintable("no Spanish translation (run tools/update-translations.sh and "
                            "translate in ostrel_l10n/ostrel_es.ts):\n" +
                            lines.join('\n')));
    }

    // The checker itself: a fixture with one finished, one unfinished and one vanished message.
    void checkerFindsUnfinishedOnly() {
        QTemporaryDir tmp;
        const QString ts = tmp.filePath("fixture.ts");
        QFile f(ts);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS><TS version="2.1" language="es">
<context><name>Page</name>
<message><source>Done</source><translation>Hecho</translation></message>
<message><source>New</source><translation type="unfinished"></translation></message>
<message><source>Gone</source><translation type="vanished">Ido</translation></message>
<message><source>Empty</source><translation></translation></message>
<message numerus="yes"><source>%n items</source><translation>
<numerusform>%n elemento</numerusform><numerusform></numerusform></translation></message>
</context></TS>)");
        // The text must be on disk before untranslated opens the same path.
        f.close();
        const QList<Missing> missing = untranslated(ts);
        QStringList sources;
        for (const Missing& m : missing) {
            sources << m.source;
        }
        // Results keep the order of the file. "Done" is translated and "Gone" has vanished, so
        // neither is listed; "%n items" is there for its blank second form.
        QCOMPARE(sources, (QStringList{"New", "Empty", "%n items"}));
    }
};

// No window is opened, so the test runs without a display.
QTEST_GUILESS_MAIN(TstCatalogueComplete)
#include "tst_catalogue_complete.moc"
