/*
 * Loads small QML windows and drives the kit's components with real clicks and key presses, then
 * reads back properties of the window or of items found by object name. Every test starts with its
 * own engine set to English, and load puts the common imports before the snippet. Counters and
 * strings declared on the window record which callbacks ran. Effects that may take time are polled
 * with the QTRY macros, while checks that nothing happens use a fixed wait or follow the input
 * directly.
 */
#include "ui_test_support.h"

#include "ostrel_ui/src/translations.h"

#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

// The QML module is linked statically, so its plugin has to be referenced here for the import in
// the snippets to be found.
Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)

using namespace uitest;

namespace {
// Put before every snippet, so line numbers in QML errors count these three lines as well.
const QByteArray kHeader = "import QtQuick\nimport QtQuick.Controls\nimport Ostrel.Ui\n";
}

// The kit's behaviour as a user meets it: taps, barriers, banners and languages.
class TstComponents : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;

    // The window depends on m_engine and must be destroyed before cleanup; the tests ensure this
    // by holding it in a local variable.
    std::unique_ptr<QQuickWindow> load(const QByteArray& body) {
        return loadWindow(*m_engine, kHeader + body);
    }

private slots:
    // Qt Quick Controls takes its style before the first import of the controls, so this runs
    // once, ahead of any engine.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void init() {
        // QML singletons belong to an engine, so a new one for each test row keeps a banner or a
        // language from reaching the next row.
        m_engine = std::make_unique<QQmlEngine>();
        setUpEngine(*m_engine);
        // The expected texts are English, and without this call the language would depend on the
        // device running the test.
        ostrel::ui::Translations::of(m_engine.get())->setLanguage("en");
    }

    // Destroying the engine also destroys its Translations singleton, which takes its translator
    // out of the application before the next row installs another.
    void cleanup() { m_engine.reset(); }

    void buttonTaps_data() {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<bool>("reacts");
        // This is the one row that may react; each row after it breaks a single condition, so a
        // failure points to the condition that was ignored.
        QTest::newRow("plain") << false << false << true << true;
        QTest::newRow("loading with action") << true << false << true << false;
        QTest::newRow("disabled flag") << false << true << true << false;
        QTest::newRow("no action") << false << false << false << false;
    }

    // A button reacts only when it is enabled, not loading and has an action; otherwise it is
    // announced as disabled.
    void buttonTaps() {
        QFETCH(bool, loading);
        QFETCH(bool, disabled);
        QFETCH(bool, withAction);
        QFETCH(bool, reacts);
        // The markers are replaced from the lowest number up, so the arg calls must stay in the
        // order loading, disabled, tapAction.
        auto window = load(QStringLiteral(R"(
Window {
    width: 400; height: 300
    property int taps: 0
    AppButton {
        objectName: "t.button"
        text: "Send"
        loading: %1
        disabled: %2
        tapAction: %3
    }
})")
                               .arg(loading ? "true" : "false")
                               .arg(disabled ? "true" : "false")
                               .arg(withAction ? "() => taps++" : "null")
                               .toUtf8());
        QVERIFY(window);
        QQuickItem* button = find(window.get(), "t.button");
        QVERIFY(button);
        click(window.get(), button);
        QCOMPARE(window->property("taps").toInt(), reacts ? 1 : 0);
        // Keyboard activation follows the same rule.
        QMetaObject::invokeMethod(button, "forceFocus");
        QTest::keyClick(window.get(), Qt::Key_Space);
        // The count continues from the click: a working button is at 2 now, an inactive one still
        // at 0.
        QCOMPARE(window->property("taps").toInt(), reacts ? 2 : 0);
    }

    void modalBarrier_data() {
        QTest::addColumn<bool>("closeOnOutside");
        QTest::newRow("barrier ignored") << false;
        QTest::newRow("barrier closes") << true;
    }

    // Taps on the barrier close only with closeOnOutside; taps on the card never do.
    void modalBarrier() {
        QFETCH(bool, closeOnOutside);
        // The close action counts the call and then finishes the modal itself, so closes tells how
        // often the modal asked to be closed.
        auto window = load(QStringLiteral(R"(
Window {
    width: 800; height: 600
    property int closes: 0
    AppModal {
        id: modal
        objectName: "t.modal"
        title: "Title"
        description: "Some words"
        closeOnOutside: %1
        closeAction: () => { closes++; modal.finish(false) }
    }
    Component.onCompleted: modal.open()
})")
                               .arg(closeOnOutside ? "true" : "false")
                               .toUtf8());
        QVERIFY(window);
        QQuickItem* barrier = nullptr;
        // The modal may need a few frames to appear, so the barrier is looked up repeatedly until
        // it exists and is shown.
        QTRY_VERIFY((barrier = find(window.get(), "t.modal.barrier")) && isShown(barrier));

        // The card covers the centre of the window, here (400, 300). It is tapped first, because a
        // tap on a closing barrier would take the card away.
        clickAt(window.get(), {window->width() / 2, window->height() / 2}); // the card
        QCOMPARE(window->property("closes").toInt(), 0);

        clickAt(window.get(), {10, 10}); // the barrier
        QCOMPARE(window->property("closes").toInt(), closeOnOutside ? 1 : 0);
    }

    void logoutDialog_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expected");
        QTest::newRow("yes") << "top_bar.logout_modal.confirm_button"
                             << "true";
        QTest::newRow("no") << "top_bar.logout_modal.cancel_button"
                            << "false";
        QTest::newRow("close") << "top_bar.logout_modal.close_button"
                               << "false";
        // "pending" is the starting value of answer, so this row expects the promise to stay
        // unresolved.
        QTest::newRow("barrier does not close") << "top_bar.logout_modal.barrier"
                                                << "pending";
    }

    // The sign-out confirmation answers true only for "Yes".
    void logoutDialog() {
        QFETCH(QString, button);
        QFETCH(QString, expected);
        // The answer is stored as text, which keeps three outcomes apart: "true", "false" and a
        // promise that has not resolved.
        auto window = load(R"(
Window {
    id: win
    width: 800; height: 600
    property string answer: "pending"
    Item { id: host; anchors.fill: parent }
    Component.onCompleted: Dialogs.showLogoutConfirmDialog(host).then(r => win.answer = String(r))
})");
        QVERIFY(window);
        QQuickItem* target = nullptr;
        QTRY_VERIFY((target = find(window.get(), button)) && isShown(target));
        QTest::qWait(300); // let the entrance animation settle before aiming
        // The middle of the barrier lies under the card, so the click is aimed 5 px from its
        // corner.
        click(window.get(), target, button.endsWith("barrier") ? QPointF(5, 5) : QPointF(-1, -1));
        if (expected == "pending") {
            // There is no change to poll for here, so a fixed wait gives a wrong close time to
            // show before the dialog is checked.
            QTest::qWait(100);
            QCOMPARE(window->property("answer").toString(), expected);
            QVERIFY(isShown(find(window.get(), "top_bar.logout_modal.confirm_button")));
        } else {
            QTRY_COMPARE(window->property("answer").toString(), expected);
        }
    }

    // A second banner replaces the first at once and keeps its own full duration.
    void bannersReplaceEachOther() {
        // The durations make a leftover timer visible. The first banner would end at 400 ms and is
        // replaced after 200, so its timer would fire about 200 ms into the life of the second,
        // well before that one's own 2500.
        auto window = load(R"(
Window {
    id: win
    width: 800; height: 600
    property Item first: null
    property Item second: null
    function showFirst() { first = Banners.show(win.contentItem, "First", { duration: 400 }) }
    function showSecond() {
        second = Banners.show(win.contentItem, "Second", { variant: "error", duration: 2500 })
    }
})");
        QVERIFY(window);
        QMetaObject::invokeMethod(window.get(), "showFirst");
        QTest::qWait(200);
        QMetaObject::invokeMethod(window.get(), "showSecond");
        // A QML item property turns null when its item is destroyed, so this waits for the first
        // banner to be gone and not merely hidden.
        QTRY_VERIFY(window->property("first").value<QQuickItem*>() == nullptr);
        auto* second = window->property("second").value<QQuickItem*>();
        QVERIFY(second);
        QCOMPARE(second->objectName(), QString("banner.error"));
        QTest::qWait(400); // past the moment the first one would have gone
        QVERIFY(isShown(second));
        // The second banner must still leave by itself; what remains of its 2500 ms fits well
        // within the limit of 5000.
        QTRY_VERIFY_WITH_TIMEOUT(window->property("second").value<QQuickItem*>() == nullptr, 5000);
    }

    // The action removes the banner before it runs.
    void bannerActionDismissesFirst() {
        // The callback itself records whether Banners.current is already null, because the order
        // of the two steps cannot be told once both have happened.
        auto window = load(R"(
Window {
    id: win
    width: 500; height: 400
    property string seen
    function show() {
        Banners.show(win.contentItem, "Saved", {
            actionLabel: "Undo",
            onAction: () => win.seen = Banners.current === null ? "dismissed first" : "still shown"
        })
    }
})");
        QVERIFY(window);
        QMetaObject::invokeMethod(window.get(), "show");
        QQuickItem* action = nullptr;
        QTRY_VERIFY((action = find(window.get(), "banner.success.action")) && isShown(action));
        click(window.get(), action);
        QTRY_COMPARE(window->property("seen").toString(), QString("dismissed first"));
    }

    // Switching the language re-evaluates the texts of a page that is already shown, both qsTr
    // texts and the display helpers.
    void languageSwitchRetranslatesLivePage() {
        // The notice text is a binding on a display helper, while the retry label comes from the
        // kit, so the two cover different ways of being translated.
        auto window = load(R"(
Window {
    width: 400; height: 300
    Column {
        AppNotice { id: notice; objectName: "t.notice"; text: L10n.localizedStatusLabel("scanning"); retryAction: () => {}; retryObjectName: "t.notice.retry" }
    }
})");
        QVERIFY(window);
        // The lookup runs again at every call and reads the first child of the notice as its text
        // item; a change to the notice's inner structure has to be followed here.
        auto noticeText = [&] {
            return find(window.get(), "t.notice")
                ->childItems()
                .value(0)
                ->property("text")
                .toString();
        };
        auto retryText = [&] {
            return find(window.get(), "t.notice.retry")->property("text").toString();
        };
        QCOMPARE(noticeText(), QString("In progress"));
        QCOMPARE(retryText(), QString("Try again"));

        // setLanguage emits its signal and retranslates the engine before it returns, so the texts
        // are compared directly, without polling.
        ostrel::ui::Translations::of(m_engine.get())->setLanguage("es");
        QCOMPARE(noticeText(), QString("En proceso"));
        QCOMPARE(retryText(), QString("Reintentar"));

        // Going back shows that the switch works in both directions and not only once.
        ostrel::ui::Translations::of(m_engine.get())->setLanguage("en");
        QCOMPARE(retryText(), QString("Try again"));
    }

    void languageDropdown_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("toggledFrom");
        // Option 0 is English and option 1 Spanish. An empty toggledFrom means that the action did
        // not run.
        QTest::newRow("pick spanish while english") << "en" << 1 << "en";
        QTest::newRow("pick english while english") << "en" << 0 << "";
        QTest::newRow("pick english while spanish") << "es" << 0 << "es";
    }

    // The language control toggles only when the other language is picked.
    void languageDropdown() {
        QFETCH(QString, current);
        QFETCH(int, option);
        QFETCH(QString, toggledFrom);
        // The action receives the code being left, not the one picked: with "en" current and
        // option 1 chosen, toggledFrom becomes "en".
        auto window = load(QStringLiteral(R"(
Window {
    width: 800; height: 600
    property string toggledFrom
    AppLanguageDropdown {
        objectName: "t.lang"
        x: 300; y: 20
        currentCode: "%1"
        toggleAction: code => toggledFrom = code
    }
})")
                               .arg(current)
                               .toUtf8());
        QVERIFY(window);
        click(window.get(), find(window.get(), "t.lang.trigger"));
        QQuickItem* item = nullptr;
        QTRY_VERIFY((item = find(window.get(), QString("t.lang.option.%1").arg(option))) &&
                    isShown(item));
        // The click aims at the item's position at that moment, so the opening menu gets time to
        // come to rest.
        QTest::qWait(150);
        click(window.get(), item);
        // The menu closes even when the current language is picked. Waiting for that means the
        // pick has been handled, which matters most for the row where toggledFrom must stay empty.
        QTRY_VERIFY(!isShown(find(window.get(), "t.lang.option.0")));
        QCOMPARE(window->property("toggledFrom").toString(), toggledFrom);
    }

    void selectMenuPlacement_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("upward");
        // The two widths lie on either side of the compact limit, so one pixel decides the
        // direction.
        QTest::newRow("compact opens upward") << 759 << true;
        QTest::newRow("tablet opens downward") << 760 << false;
    }

    // Filter menus open above their chip on compact windows, with the 7 px gap.
    void selectMenuPlacement() {
        QFETCH(int, width);
        QFETCH(bool, upward);
        // With the chip at y 300 in a window 600 high there is room both above and below, so the
        // direction comes from the width and not from a lack of space.
        auto window = load(QStringLiteral(R"(
Window {
    width: %1; height: 600
    AppDropdownChip {
        objectName: "t.chip"
        x: 20; y: 300; width: 200
        values: ["a", "b", "c"]
        placeholder: "Pick"
        mobileUpwardPlacement: true
    }
})")
                               .arg(width)
                               .toUtf8());
        QVERIFY(window);
        QQuickItem* trigger = find(window.get(), "t.chip.trigger");
        click(window.get(), trigger);
        QQuickItem* option = nullptr;
        QTRY_VERIFY((option = find(window.get(), "t.chip.option.2")) && isShown(option));
        // The trigger and the option may have different parents, so both are compared in scene
        // coordinates.
        const qreal triggerTop = trigger->mapToScene({0, 0}).y();
        const qreal triggerBottom = triggerTop + trigger->height();
        const qreal optionY = option->mapToScene({0, 0}).y();
        if (upward) {
            // Option 2 is the last and so the nearest to the chip when the menu is above it. With
            // the trigger's top at 300, its bottom edge may be at most 300 - 7 + 0.5 = 293.5; the
            // half pixel allows for rounding.
            QVERIFY(optionY + option->height() <= triggerTop - 7 + 0.5);
        } else {
            // When the menu is below, even its last option must start at least the gap under the
            // trigger's bottom edge.
            QVERIFY(optionY >= triggerBottom + 7 - 0.5);
        }
    }

    void datePicker_data() {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("expected");
        // The day cells carry unpadded numbers in their object names, while the expected text is
        // formatted as yyyy-MM-dd, hence the two spellings of one date.
        QTest::newRow("another day changes") << "2025-3-12"
                                             << "changed 2025-03-12";
        QTest::newRow("selected day clears") << "2025-3-5"
                                             << "cleared";
    }

    // Picking the selected day clears the value instead of setting it again.
    void datePicker() {
        QFETCH(QString, day);
        QFETCH(QString, expected);
        // JavaScript counts months from zero, so new Date(2025, 2, 5) is 5 March 2025, the day
        // that the second row picks again.
        auto window = load(R"(
Window {
    width: 900; height: 700
    property string outcome
    AppDatePickerField {
        objectName: "t.date"
        x: 20; y: 20; width: 300
        label: "Birth date"
        value: new Date(2025, 2, 5)
        changeAction: d => outcome = "changed " + Qt.formatDate(d, "yyyy-MM-dd")
        clearAction: () => outcome = "cleared"
    }
})");
        QVERIFY(window);
        // Confirms the starting value and its day-first format before the calendar is opened.
        QCOMPARE(find(window.get(), "t.date.trigger")->property("valueText").toString(),
                 QString("05/03/2025"));
        click(window.get(), find(window.get(), "t.date.trigger"));
        QQuickItem* cell = nullptr;
        QTRY_VERIFY((cell = find(window.get(), "t.date.day." + day)) && isShown(cell));
        QTest::qWait(150);
        click(window.get(), cell);
        QTRY_COMPARE(window->property("outcome").toString(), expected);
    }

    // One banner per line, each through the backend-message table; they hide after the delay
    // and return when the text changes.
    void autoDismissBanners() {
        // The first line is in the backend-message table and the second is not, yet both must get
        // a banner of their own.
        auto window = load(R"(
Window {
    id: win
    width: 500; height: 400
    property string error: "email must be an email\nServer busy"
    AutoDismissBanners { objectName: "login.error_banner"; width: 400; errorText: win.error; duration: 300 }
})");
        QVERIFY(window);
        // These lookups and the text checks run straight after loading, because the banners hide
        // after 300 ms.
        QQuickItem* first = find(window.get(), "login.error_banner.message.0");
        QVERIFY(first && find(window.get(), "login.error_banner.message.1"));
        QCOMPARE(first->childItems().value(0)->property("text").toString(),
                 QString("Enter a valid email"));
        // Assistive technology hears the translated message too.
        QCOMPARE(accessibleName(first), QString("Enter a valid email"));
        QQuickItem* banners = find(window.get(), "login.error_banner");
        QTRY_VERIFY(!banners->isVisible());
        // The new text has a single line, so message.0 now stands for the password message.
        window->setProperty("error", "password should not be empty");
        QTRY_VERIFY(isShown(banners));
        // The item is looked up again instead of using first, which may no longer exist once the
        // text has changed.
        QCOMPARE(find(window.get(), "login.error_banner.message.0")
                     ->childItems()
                     .value(0)
                     ->property("text")
                     .toString(),
                 QString("Enter your password"));
    }

    // While shown, the overlay takes every tap meant for the page.
    void loadingOverlayBlocksInput() {
        // The alias exposes the overlay's shown flag as a window property, so the test can switch
        // it from C++.
        auto window = load(R"(
Window {
    width: 800; height: 600
    property int taps: 0
    property alias busy: overlay.shown
    AppLoadingOverlay {
        id: overlay
        anchors.fill: parent
        AppButton { objectName: "t.under"; x: 20; y: 20; text: "Go"; tapAction: () => taps++ }
    }
})");
        QVERIFY(window);
        QQuickItem* button = find(window.get(), "t.under");
        window->setProperty("busy", true);
        QTRY_VERIFY(isShown(find(window.get(), "app.loading_overlay")));
        click(window.get(), button);
        QCOMPARE(window->property("taps").toInt(), 0);
        window->setProperty("busy", false);
        // The overlay may take a moment to fade, and a click sent earlier could still land on it.
        QTRY_VERIFY(!find(window.get(), "app.loading_overlay")->isVisible());
        // The same click works now, which shows that the earlier one was stopped by the overlay
        // and did not simply miss the button.
        click(window.get(), button);
        QCOMPARE(window->property("taps").toInt(), 1);
    }

    // The two rows differ in what has to be restored: either no focus on the button, or the focus
    // it had before the overlay came.
    void loadingOverlayHidesThePage_data() {
        QTest::addColumn<bool>("buttonFocusedBefore");
        QTest::newRow("nothing focused before") << false;
        QTest::newRow("the button focused before") << true;
    }

    // While shown, the page under the overlay is out of reach of the keyboard and of
    // assistive technology too, not only of the pointer; afterwards all is as before: the
    // focus is back where it was, and the keyboard reaches the page again.
    void loadingOverlayHidesThePage() {
        QFETCH(bool, buttonFocusedBefore);
        auto window = load(R"(
Window {
    width: 800; height: 600
    property int taps: 0
    property alias busy: overlay.shown
    AppLoadingOverlay {
        id: overlay
        anchors.fill: parent
        AppButton { objectName: "t.under"; x: 20; y: 20; text: "Go"; tapAction: () => taps++ }
    }
})");
        QVERIFY(window);
        // Keyboard focus exists only in an active window, so activation is requested and awaited
        // before anything is typed.
        window->requestActivate();
        QTRY_VERIFY(window->isActive());
        QQuickItem* button = find(window.get(), "t.under");
        // Establishes that the name can be found at all; otherwise its absence under the overlay
        // would prove nothing.
        QVERIFY(reachableByName(window.get(), "Go"));
        // The keyboard lands on the control inside the kit's button, not on the button itself.
        const auto buttonFocused = [&] {
            QQuickItem* focused = window->activeFocusItem();
            return focused && (focused == button || button->isAncestorOf(focused));
        };
        if (buttonFocusedBefore) {
            QMetaObject::invokeMethod(button, "forceFocus");
            QVERIFY(buttonFocused());
        }

        window->setProperty("busy", true);
        QTRY_VERIFY(isShown(find(window.get(), "app.loading_overlay")));
        QTRY_VERIFY(!reachableByName(window.get(), "Go"));
        QVERIFY(reachableByName(window.get(), "Loading"));
        // Repeated Tab presses move through the focus chain, and the button must not turn up at
        // any of the steps.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(window.get(), Qt::Key_Tab);
            QVERIFY(!buttonFocused());
        }
        // Both keys could activate a focused button, so neither may raise the count while the
        // overlay is shown.
        QTest::keyClick(window.get(), Qt::Key_Space);
        QTest::keyClick(window.get(), Qt::Key_Return);
        QCOMPARE(window->property("taps").toInt(), 0);

        window->setProperty("busy", false);
        QTRY_VERIFY(reachableByName(window.get(), "Go"));
        QVERIFY(!reachableByName(window.get(), "Loading"));
        QTRY_VERIFY(button->isVisible());
        // If the button had no focus before, it must not have gained it, and one Tab has to reach
        // it. In the other row the focus must come back without any key.
        if (!buttonFocusedBefore) {
            QVERIFY(!buttonFocused());
            QTest::keyClick(window.get(), Qt::Key_Tab);
        }
        QVERIFY(buttonFocused());
        QTest::keyClick(window.get(), Qt::Key_Space);
        // Exactly 1 also shows that the keys pressed under the overlay were not delivered late.
        QCOMPARE(window->property("taps").toInt(), 1);
    }

    // The guided tour forces the bubble open; otherwise it follows the pointer.
    void tooltipForceOpen() {
        auto window = load(R"(
Window {
    width: 400; height: 300
    property alias forced: tip.forceOpen
    AppTooltip {
        id: tip
        objectName: "t.tip"
        x: 100; y: 150
        text: "Help text"
        Rectangle { width: 60; height: 30 }
    }
})");
        QVERIFY(window);
        QQuickItem* bubble = find(window.get(), "t.tip.bubble");
        QVERIFY(bubble);
        // The pointer is not over the item yet, so the bubble starts hidden and its later
        // appearance comes from forceOpen.
        QVERIFY(!bubble->isVisible());
        window->setProperty("forced", true);
        // Checked without polling: the bubble has to be visible as soon as the property is set.
        QVERIFY(bubble->isVisible());
        // The tooltip's item starts at y 150, so a bottom edge at 150 or less places the bubble
        // above the item without covering it.
        QVERIFY(bubble->mapToScene({0, bubble->height()}).y() <= 150);
    }
};

// Windows, focus and input events need a GUI application, which this macro creates.
QTEST_MAIN(TstComponents)
#include "tst_components.moc"
