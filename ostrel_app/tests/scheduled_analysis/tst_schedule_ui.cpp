// The schedule dialog and the schedule's health line, offscreen, driven by their identifiers in
// English and Spanish.

#include "ostrel_app/app_context.h"
#include "ostrel_app/tests/scheduled_analysis/health_scene.h"
#include "ostrel_ui/src/translations.h"
#include "ostrel_ui/tests/ui_test_support.h"

#include <QQmlProperty>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

// A static QML plugin is registered only if the program refers to it. These macros create that
// reference, so the engine can resolve the imports of Ostrel.Ui and Ostrel.App. They have to stay
// outside any namespace.
Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

using namespace uitest;

namespace {

// The window reports how the dialog ended through result: "pending" while it is open, "dismissed"
// when the promise resolves with undefined, otherwise the value the dialog returned. open() sets
// "pending" again first, so an earlier answer cannot be taken for a new one.
const QByteArray kDialogHost = R"(
import QtQuick
import Ostrel.Ui
import Ostrel.App

Window {
    id: win
    width: 1280; height: 900
    property var result: "pending"
    Component { id: modal; ScheduleScanModal {} }
    function open(current) {
        win.result = "pending"
        Dialogs.showAppDialog(win.contentItem, modal, { currentSchedules: current })
            .then(r => { win.result = r === undefined ? "dismissed" : r })
    }
}
)";

// Builds one entry in the shape the dialog both takes and returns. Weekdays count from 1 for
// Monday, so 3 is shown as Wednesday. The default 0 is also what a confirmed daily schedule
// carries.
QVariantMap schedule(const char* frequency, int hour, int minute, int weekday = 0) {
    return {{"frequency", frequency}, {"hour", hour}, {"minute", minute}, {"weekday", weekday}};
}

} // namespace

class TstScheduleUi : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;
    // Declared after the engine so that it is destroyed before it; its bindings run in that
    // engine.
    std::unique_ptr<QQuickWindow> m_window;

    // Polls for up to five seconds, because dialogs and menus create their items some time after
    // the click. On timeout it logs the name and returns null, so callers check the result first.
    QQuickItem* shown(const QString& name) {
        QQuickItem* item = nullptr;
        if (!QTest::qWaitFor([&] { return (item = find(m_window.get(), name)) && isShown(item); },
                             5000)) {
            qWarning() << "not shown:" << name;
            return nullptr;
        }
        return item;
    }

    // Waits until the target stopped moving (dialogs slide in), then clicks it.
    void tap(const QString& name) {
        QQuickItem* item = shown(name);
        QVERIFY2(item, qPrintable(name));
        // The item counts as settled once two readings 50 ms apart give the same scene position.
        // The starting value (-1, -1) matches no item inside the window, so there is at least one
        // pause before the click.
        QPointF last(-1, -1);
        while (item->mapToScene({0, 0}) != last) {
            last = item->mapToScene({0, 0});
            QTest::qWait(50);
        }
        click(m_window.get(), item);
    }

    // The order matters: engine, window, language, then the dialog, which is therefore created
    // with the requested language in force. After a successful return the close button is visible,
    // and tests may read other items with find().
    void openDialog(const QVariantList& current, const QString& language = "en") {
        m_engine = std::make_unique<QQmlEngine>();
        setUpEngine(*m_engine);
        m_window = loadWindow(*m_engine, kDialogHost);
        QVERIFY(m_window);
        // After loading: the module's first import replaces an earlier singleton.
        ostrel::ui::Translations::of(m_engine.get())->setLanguage(language);
        // A QML function with untyped parameters takes QVariant on the C++ side, so the list is
        // wrapped in one; a QVariantList argument would not match the signature.
        QMetaObject::invokeMethod(m_window.get(), "open", Q_ARG(QVariant, QVariant(current)));
        QVERIFY(shown("schedule_scan.modal.close_button"));
        QVERIFY(m_window->contentItem()->findChild<QObject*>("schedule_scan.modal"));
    }

    QVariant result() { return m_window->property("result"); }

    bool confirmEnabled() {
        return find(m_window.get(), "schedule_scan.confirm_button")
            ->property("interactive")
            .toBool();
    }

private slots:
    void initTestCase() {
        // The Controls style cannot be changed once a Controls import has loaded, so it is chosen
        // before any engine loads QML.
        QQuickStyle::setStyle("Basic");
        // Translations::of() before the process's first import of Ostrel.Ui registers the
        // module's types by hand, and the import then registers a second Translations whose
        // catalogue wins (reported; not ours to fix here). Importing first avoids it.
        QQmlEngine engine;
        setUpEngine(engine);
        QQmlComponent imports(&engine);
        imports.setData("import QtQml\nimport Ostrel.Ui\nimport Ostrel.App\nQtObject {}", QUrl());
        std::unique_ptr<QObject> created(imports.create());
        QVERIFY2(created, qPrintable(imports.errorString()));
    }

    void cleanup() {
        m_window.reset();
        m_engine.reset();
    }

    // Opening with a weekly schedule on Wednesday: "Weekly" is ticked and shows Wednesday, and
    // there is nothing to confirm until something changes.
    void opensWithTheCurrentSchedules() {
        openDialog({schedule("weekly", 18, 30, 3)});
        QVERIFY(shown("schedule_scan.frequency_option.weekly")->property("checked").toBool());
        QVERIFY(!find(m_window.get(), "schedule_scan.frequency_option.daily")
                     ->property("checked")
                     .toBool());
        QCOMPARE(find(m_window.get(), "schedule_scan.weekday_field.weekly.trigger")
                     ->property("valueText")
                     .toString(),
                 QStringLiteral("Wednesday"));
        // The biweekly picker keeps its default, Monday: the stored weekday 3 belongs to the
        // weekly option and must not spill over.
        QCOMPARE(find(m_window.get(), "schedule_scan.weekday_field.biweekly.trigger")
                     ->property("valueText")
                     .toString(),
                 QStringLiteral("Monday"));
        QCOMPARE(find(m_window.get(), "schedule_scan.hour_field.trigger")
                     ->property("valueText")
                     .toString(),
                 QStringLiteral("00"));
        QVERIFY(!confirmEnabled());
        // Clicking the button while it is not interactive must do nothing. There is no event to
        // wait for then, so the test pauses 100 ms and checks that the host still says "pending".
        tap("schedule_scan.confirm_button");
        QTest::qWait(100);
        QCOMPARE(result().toString(), QStringLiteral("pending"));
    }

    // Tick daily, pick 07:45 from the drop-downs, confirm: the selections come back.
    void confirmReturnsTheSelections() {
        openDialog({schedule("weekly", 18, 30, 3)});
        tap("schedule_scan.frequency_option.daily");
        QTRY_VERIFY(confirmEnabled());
        tap("schedule_scan.hour_field.trigger");
        tap("schedule_scan.hour_field.option.7");
        QTest::qWait(250); // the menu fades out
        tap("schedule_scan.minute_field.trigger");
        // Only the rows in view exist: scroll the list to 45 first.
        QQuickItem* first = shown("schedule_scan.minute_field.option.0");
        QVERIFY(first);
        // A row's parent is the list's content item, whose parent is the list view itself. The
        // call below brings row 45 to the middle (position mode 1 is Center), which makes the view
        // create it.
        QQuickItem* list = first->parentItem()->parentItem();
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 45), Q_ARG(int, 1));
        QTRY_VERIFY(isShown(find(m_window.get(), "schedule_scan.minute_field.option.45")));
        tap("schedule_scan.minute_field.option.45");
        QTRY_COMPARE(find(m_window.get(), "schedule_scan.minute_field.trigger")
                         ->property("valueText")
                         .toString(),
                     QStringLiteral("45"));
        QTest::qWait(250);
        tap("schedule_scan.weekday_field.weekly.trigger");
        // Option identifiers end in a zero-based row, while schedule weekdays start at 1: row 4 is
        // the fifth day, Friday, and comes back as weekday 5.
        tap("schedule_scan.weekday_field.weekly.option.4");
        QTest::qWait(250);
        tap("schedule_scan.confirm_button");
        QTRY_VERIFY(result().toString() != "pending");
        // Daily takes the picked 07:45 with weekday 0. Weekly returns with the new weekday and
        // 09:00, not the 18:30 it was opened with, and daily comes before weekly.
        QCOMPARE(result().toList(),
                 (QVariantList{schedule("daily", 7, 45), schedule("weekly", 9, 0, 5)}));
        QTRY_VERIFY(!find(m_window.get(), "schedule_scan.modal.close_button"));
    }

    void dismissingReturnsNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "schedule_scan.modal.close_button";
        QTest::newRow("cancel") << "schedule_scan.cancel_button";
        QTest::newRow("tap outside") << "schedule_scan.modal.barrier";
    }

    void dismissingReturnsNothing() {
        QFETCH(QString, how);
        openDialog({});
        tap("schedule_scan.frequency_option.monthly");
        if (how.endsWith(".barrier")) {
            // This branch does not go through tap(), so it needs its own pause for the opening
            // slide. The point (10, 10) is near the window's corner; clicking the barrier as an
            // item could hit the dialog in front of it.
            QTest::qWait(300);
            clickAt(m_window.get(), QPoint(10, 10));
        } else {
            tap(how);
        }
        QTRY_COMPARE(result().toString(), QStringLiteral("dismissed"));
    }

    void unTickingEverythingReturnsAnEmptyList() {
        openDialog({schedule("daily", 7, 5), schedule("monthly", 9, 0)});
        tap("schedule_scan.frequency_option.daily");
        tap("schedule_scan.frequency_option.monthly");
        tap("schedule_scan.confirm_button");
        QTRY_VERIFY(result().toString() != "pending");
        // An empty list is an answer of its own, distinct from the "dismissed" string, so the type
        // is checked as well as the emptiness.
        QVERIFY(result().canConvert<QVariantList>());
        QVERIFY(result().toList().isEmpty());
    }

    void spanish() {
        openDialog({schedule("weekly", 9, 0, 3)}, "es");
        QCOMPARE(shown("schedule_scan.frequency_option.daily")->property("text").toString(),
                 QStringLiteral("A diario"));
        QCOMPARE(find(m_window.get(), "schedule_scan.frequency_option.biweekly")
                     ->property("text")
                     .toString(),
                 QStringLiteral("Bisemanal"));
        QCOMPARE(find(m_window.get(), "schedule_scan.weekday_field.weekly.trigger")
                     ->property("valueText")
                     .toString(),
                 QStringLiteral("miércoles"));
        QCOMPARE(find(m_window.get(), "schedule_scan.confirm_button")->property("text").toString(),
                 QStringLiteral("Programar"));
        QCOMPARE(find(m_window.get(), "schedule_scan.cancel_button")->property("text").toString(),
                 QStringLiteral("Cancelar"));
        QCOMPARE(m_window->contentItem()
                     ->findChild<QObject*>("schedule_scan.modal")
                     ->property("title")
                     .toString(),
                 QStringLiteral("Programar análisis"));
    }

    void periodicityLabel_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::newRow("en") << "en"
                            << "Periodicity: Weekly";
        QTest::newRow("es") << "es"
                            << "Periodicidad: Semanal";
    }

    void periodicityLabel() {
        QFETCH(QString, language);
        m_engine = std::make_unique<QQmlEngine>();
        setUpEngine(*m_engine);
        // The label is bound to Translations.language, and the language is set after loading. A
        // row whose language differs from the starting one therefore also checks that the text
        // follows a change at run time.
        m_window = loadWindow(*m_engine, R"(
import QtQuick
import Ostrel.Ui
Window {
    width: 400; height: 100
    ScanPeriodicityLabel { label: language === "es" ? "Semanal" : "Weekly"; color: "gray"
        property string language: Translations.language }
})");
        QVERIFY(m_window);
        ostrel::ui::Translations::of(m_engine.get())->setLanguage(language);
        QQuickItem* label = shown("scan_actions.periodicity_label");
        QVERIFY(label);
        // Accessible is an attached QML type, so its name is resolved through the item's own QML
        // context; a plain property() call would not find it.
        QTEST(QQmlProperty::read(label, "Accessible.name", qmlContext(label)).toString(), "name");
        QCOMPARE(label->childItems().at(1)->property("font").value<QFont>().weight(),
                 QFont::DemiBold);
    }

    // The health line over the app's providers: each state's texts, and Repair that removes
    // the warning.
    void healthLine_data() {
        // An empty lingering or warningStart column means that the text must be hidden, not that
        // it goes unchecked.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("summaryStart");
        QTest::addColumn<QString>("summaryEnd");
        QTest::addColumn<QString>("lingering");
        QTest::addColumn<QString>("warningStart");
        QTest::newRow("en ok") << "en"
                               << "ok"
                               << "Next run: "
                               << ", completed"
                               << ""
                               << "";
        QTest::newRow("en failed")
            << "en"
            << "failed"
            << "Next run: "
            << ", failed (this computer's authorization is missing or expired; open the app "
               "while signed in)"
            << "Runs only while you are logged in to this computer"
            << "";
        QTest::newRow("en missing") << "en"
                                    << "missing"
                                    << "Next run: "
                                    << ", completed"
                                    << ""
                                    << "The system task of this schedule is missing";
        QTest::newRow("es missing") << "es"
                                    << "missing"
                                    << "Próxima ejecución: "
                                    << ", completada"
                                    << ""
                                    << "Falta la tarea del sistema";
    }

    void healthLine() {
        QFETCH(QString, language);
        QFETCH(QString, state);
        QFETCH(QString, summaryStart);
        QFETCH(QString, summaryEnd);
        QFETCH(QString, lingering);
        QFETCH(QString, warningStart);
        HealthScene scene(state, language);
        m_engine = std::make_unique<QQmlEngine>();
        setUpEngine(*m_engine);
        // The container is attached to the engine before the window loads, so that the health line
        // finds the app's providers when it is created.
        ostrel::AppContext::provide(*m_engine, *scene.container);
        m_window = loadWindow(*m_engine, R"(
import QtQuick
import Ostrel.App
Window {
    width: 700; height: 300
    ScheduleHealthLine { x: 20; y: 20; width: 660 }
})");
        QVERIFY(m_window);
        QQuickItem* summary = shown("schedule_health.summary");
        QVERIFY(summary);
        // The end of the summary is polled because it may arrive after the line is shown. Start
        // and end are checked apart, so what stands between them need not be known.
        QTRY_VERIFY2(summary->property("text").toString().endsWith(summaryEnd),
                     qPrintable(summary->property("text").toString()));
        QVERIFY2(summary->property("text").toString().startsWith(summaryStart),
                 qPrintable(summary->property("text").toString()));
        QQuickItem* lingeringText = find(m_window.get(), "schedule_health.lingering");
        // A hidden item is compared as an empty string, so one check covers both the expected text
        // and its expected absence.
        QCOMPARE(isShown(lingeringText) ? lingeringText->property("text").toString() : QString(),
                 lingering);
        QQuickItem* warning = find(m_window.get(), "schedule_health.warning");
        if (warningStart.isEmpty()) {
            QVERIFY(!isShown(warning));
            return;
        }
        QTRY_VERIFY(isShown(warning));
        QVERIFY(QQmlProperty::read(warning, "Accessible.name", qmlContext(warning))
                    .toString()
                    .startsWith(warningStart));
        // Repair has to do the work, not just hide the message: once the warning is gone, the
        // scene's systemd holds two unit files.
        tap("schedule_health.repair_button");
        QTRY_VERIFY(!isShown(find(m_window.get(), "schedule_health.warning")));
        QCOMPARE(scene.systemd.unitFiles().size(), 2);
    }
};

// Creates a GUI application, which windows and items need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstScheduleUi)
#include "tst_schedule_ui.moc"
