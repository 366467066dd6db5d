/*
 * Drives QuestionView in a real window with taps and key presses and checks the reports it sends
 * and what it shows afterwards. The question goes in as a map; a signal from the view is logged in
 * the window's reports list, and the harness puts the change into a fresh copy of the question,
 * which flows back into the view. A check made after a tap therefore covers this round trip too.
 * init builds the engine, open loads the window and has to succeed before item, typeKeys or tab
 * are used, and cleanup takes both down.
 */
#include "ui_test_support.h"

#include "ostrel_ui/src/translations.h"

#include <QFont>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

// A statically linked QML plugin is not picked up by itself; this pulls it into the program and
// registers it, so that the import of Ostrel.Ui in the harness can resolve. It has to stand
// outside any namespace.
Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)

using namespace uitest;

namespace {

// The answering screen in miniature: it logs every report and sends the question back
// updated, as the screen's view model does.
const QByteArray kHarness = R"(
import QtQuick
import Ostrel.Ui

Window {
    id: win
    // The view's width decides the controls' layout; the window follows it.
    property real viewWidth: 860
    width: viewWidth + 40; height: 1000
    property var question: ({})
    property bool compact: false
    property string notice
    property var reports: []

    function report(line) { reports = reports.concat([line]) }
    function updated(changes) {
        const next = Object.assign({}, question)
        for (const key in changes)
            next[key] = changes[key]
        question = next
    }
    function withValue(list, position, value) {
        const copy = Array.from(list)
        copy[position] = value
        return copy
    }

    QuestionView {
        objectName: "t.view"
        x: 20; y: 20
        width: win.viewWidth
        question: win.question
        compact: win.compact
        noticeText: win.notice
        onSingleChosen: option => { win.report("single " + option); win.updated({ selectedIndex: option }) }
        onMultipleChanged: options => {
            win.report("multiple " + JSON.stringify(options))
            win.updated({ selectedIndexes: options })
        }
        onDropdownChosen: option => { win.report("dropdown " + option); win.updated({ selectedIndex: option }) }
        onMatrixChanged: (row, column) => {
            win.report("matrix " + row + " " + column)
            win.updated({ matrix: win.withValue(win.question.matrix, row, column) })
        }
        onOptionTextEdited: (option, text) => {
            win.report("option " + option + " " + text)
            win.updated({ optionValues: win.withValue(win.question.optionValues, option, text) })
        }
        onFieldEdited: (number, text) => {
            win.report("field " + number + " " + text)
            win.updated({ fields: win.question.fields.map(
                f => f.number === number ? Object.assign({}, f, { value: text }) : f) })
        }
    }
}
)";

// One answer option as the view reads it, also used for matrix rows. With hasInput a chosen option
// asks for a value, and kind decides which characters that value accepts. hidden matters to the
// matrix test, where such a row must not be drawn.
QVariantMap option(const QString& text, bool hasInput = false, const QString& kind = "text",
                   bool hidden = false) {
    return {{"text", text},
            {"hasInput", hasInput},
            {"kind", kind},
            {"hidden", hidden},
            {"inputError", ""}};
}

// The number identifies the field in reports and in the name of its frame, while the text item
// inside is named by semanticsId, which is two higher: field 3 is question.input.3 on the outside
// and question.input.field.5 inside.
QVariantMap field(int number, const QString& label, const QString& kind, bool required,
                  const QString& value, const QString& inputError) {
    return {{"number", number},
            {"label", label},
            {"kind", kind},
            {"required", required},
            {"semanticsId", QStringLiteral("question.input.field.%1").arg(number + 2)},
            {"value", value},
            {"inputError", inputError}};
}

// A question of `type` with every key the view reads; `extra` overrides.
QVariantMap question(const QString& type, const QVariantList& options,
                     const QVariantMap& extra = {}) {
    // Both lists get an entry per option, since the harness replaces one position in a copy of the
    // list when an answer changes. In the matrix list, -1 stands for a row without a chosen
    // column.
    QVariantList noColumns;
    QVariantList noValues;
    for (int i = 0; i < options.size(); ++i) {
        noColumns.append(-1);
        noValues.append(QString());
    }
    QVariantMap out{{"id", "q1"},
                    {"type", type},
                    {"title", "How often?"},
                    {"description", "Think of the last month."},
                    {"options", options},
                    {"selectedIndex", -1},
                    {"selectedIndexes", QVariantList()},
                    {"columns", QVariantList()},
                    {"matrix", noColumns},
                    {"optionValues", noValues},
                    {"fields", QVariantList()}};
    // insert replaces a key that is already there, so extra wins over the defaults above, and a
    // key it does not mention keeps its default.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        out.insert(it.key(), it.value());
    }
    return out;
}

QVariantList texts(const QStringList& list) {
    QVariantList out;
    for (const QString& text : list) {
        out.append(option(text));
    }
    return out;
}

QVariantList ints(const QList<int>& list) {
    QVariantList out;
    for (const int value : list) {
        out.append(value);
    }
    return out;
}

// Labels count from 1 while columns count from 0, so a cell in column 3 belongs to the heading Col
// 4.
QVariantList headings(int count) {
    QVariantList out;
    for (int i = 1; i <= count; ++i) {
        out.append(QStringLiteral("Col %1").arg(i));
    }
    return out;
}

// Walks the visual tree depth first, starting with the item itself. It goes by class name because
// QQuickText is a private Qt type; types derived from it match as well.
void collectTexts(QQuickItem* item, QList<QQuickItem*>& out) {
    if (item->inherits("QQuickText")) {
        out.append(item);
    }
    const auto children = item->childItems();
    for (QQuickItem* child : children) {
        collectTexts(child, out);
    }
}

} // namespace

// The question controls as the answering screen uses them: what each reports, what it shows
// from the question it is given, and that the keyboard reaches all of it.
class TstQuestionControls : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;
    // Declared after the engine so that it is destroyed first: the window's QML objects must not
    // outlive the engine that runs them.
    std::unique_ptr<QQuickWindow> m_window;

    // Loads the harness and shows the given question in it. It returns null when the window does
    // not load or does not become active, so callers wrap it in QVERIFY and stop there. m_window
    // keeps the ownership; the returned pointer ends with cleanup.
    QQuickWindow* open(const QVariantMap& shown, bool compact = false, int viewWidth = 860,
                       const QString& language = "en") {
        // Set before the window is loaded, so the controls are created with their texts already in
        // the wanted language.
        ostrel::ui::Translations::of(m_engine.get())->setLanguage(language);
        m_window = loadWindow(*m_engine, kHarness);
        if (!m_window) {
            return nullptr;
        }
        m_window->setProperty("viewWidth", viewWidth);
        m_window->setProperty("compact", compact);
        m_window->setProperty("question", shown);
        m_window->requestActivate();
        // Key events and focus need an active window, and the platform may grant activation some
        // time after the request, hence the wait.
        if (!QTest::qWaitFor([&] { return m_window->isActive(); })) {
            return nullptr;
        }
        return m_window.get();
    }

    // Looks the name up again on each call, so it also finds items that appear later, such as the
    // options of a drop-down once it opens.
    QQuickItem* item(const QString& name) { return find(m_window.get(), name); }
    QStringList reports() const { return m_window->property("reports").toStringList(); }
    // Sends the question back with nothing changed. The harness still assigns a new object, so the
    // view's bindings run again, and state that does not survive an update shows up.
    void resend() {
        QMetaObject::invokeMethod(m_window.get(), "updated", Q_ARG(QVariant, QVariantMap()));
    }

    // Sends one key click per character, so the view can accept, refuse and report each one
    // separately. toLatin1 limits the input to Latin-1 characters.
    void typeKeys(const QString& keys) {
        for (const QChar key : keys) {
            QTest::keyClick(m_window.get(), key.toLatin1());
        }
    }

    void tab(int times) {
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(m_window.get(), Qt::Key_Tab);
        }
    }

    // Focus may sit on an inner part of a control, so a focused descendant counts too. A missing
    // target or a window without a focused item gives false.
    bool hasFocus(QQuickItem* target) const {
        QQuickItem* focused = m_window->activeFocusItem();
        return target && focused && (focused == target || target->isAncestorOf(focused));
    }

private slots:
    // The style has to be chosen before Qt Quick Controls are first loaded; this slot runs once,
    // ahead of init and of the first window.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    // Runs before each data row, so the question, the reports and the engine's state do not carry
    // over from one row to the next.
    void init() {
        m_engine = std::make_unique<QQmlEngine>();
        setUpEngine(*m_engine);
    }

    void cleanup() {
        // The window goes first, since its items still depend on the engine.
        m_window.reset();
        m_engine.reset();
    }

    void choiceTaps_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QList<int>>("initial");
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QList<int>>("marked");
        QTest::newRow("single: a tap reports the option")
            << "single" << QList<int>{} << QList<int>{2} << QStringList{"single 2"}
            << QList<int>{2};
        // Two taps on option 1 give two reports and the mark stays: a single choice is not taken
        // back by tapping it again.
        QTest::newRow("single: tapping the chosen option reports it again")
            << "single" << QList<int>{1} << QList<int>{1, 1} << QStringList{"single 1", "single 1"}
            << QList<int>{1};
        // The set is reported in option order, not in the order of the taps: 2 and then 0 gives
        // [0,2].
        QTest::newRow("multiple: taps add to the set")
            << "multiple" << QList<int>{} << QList<int>{2, 0}
            << QStringList{"multiple [2]", "multiple [0,2]"} << QList<int>{0, 2};
        QTest::newRow("multiple: tapping a chosen option removes it")
            << "multiple" << QList<int>{0, 2} << QList<int>{0} << QStringList{"multiple [2]"}
            << QList<int>{2};
        QTest::newRow("multiple: removing the last leaves an empty set")
            << "multiple" << QList<int>{1} << QList<int>{1} << QStringList{"multiple []"}
            << QList<int>{};
    }

    // Taps report positions (single) or the whole new set (multiple); the marks follow the
    // question that comes back, and each row reads as its option's text.
    void choiceTaps() {
        QFETCH(QString, type);
        QFETCH(QList<int>, initial);
        QFETCH(QList<int>, taps);
        QFETCH(QStringList, expected);
        QFETCH(QList<int>, marked);
        const QString frame =
            type == "single" ? "question.single_choice" : "question.multiple_choice";
        QVariantMap extra;
        if (type == "single") {
            // Positions count from 0, so "nothing chosen" has to be -1; a 0 would mark Never.
            extra["selectedIndex"] = initial.isEmpty() ? -1 : initial.first();
        } else {
            extra["selectedIndexes"] = ints(initial);
        }
        QVERIFY(open(question(type, texts({"Never", "Sometimes", "Often"}), extra)));
        QVERIFY(isShown(item(frame)));
        for (const int tap : taps) {
            click(m_window.get(), item(frame + ".option." + QString::number(tap)));
        }
        QCOMPARE(reports(), expected);
        const QStringList labels{"Never", "Sometimes", "Often"};
        // The three rows are checked, not just the tapped ones, so a mark left behind on another
        // option fails as well.
        for (int i = 0; i < 3; ++i) {
            QQuickItem* row = item(frame + ".option." + QString::number(i));
            QCOMPARE(row->property("checked").toBool(), marked.contains(i));
            QCOMPARE(accessibleName(row), labels[i]);
        }
    }

    void keyboardChoice_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("expected");
        // Space and then Enter both act on option 1. For a single choice that is the same report
        // twice; for a multiple choice the second key undoes the first and leaves an empty set.
        QTest::newRow("single") << "single" << QStringList{"single 1", "single 1"};
        QTest::newRow("multiple") << "multiple" << QStringList{"multiple [1]", "multiple []"};
    }

    // Tab walks the options in order; Space and Enter act like a tap.
    void keyboardChoice() {
        QFETCH(QString, type);
        QFETCH(QStringList, expected);
        const QString frame =
            type == "single" ? "question.single_choice" : "question.multiple_choice";
        QVERIFY(open(question(type, texts({"Never", "Sometimes", "Often"}))));
        tab(1);
        QVERIFY(hasFocus(item(frame + ".option.0")));
        tab(1);
        QVERIFY(hasFocus(item(frame + ".option.1")));
        QTest::keyClick(m_window.get(), Qt::Key_Space);
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QCOMPARE(reports(), expected);
        // The question has come back twice by now. Focus must survive that, or the next key press
        // would go somewhere else.
        QVERIFY(hasFocus(item(frame + ".option.1")));
    }

    // expected holds one report per accepted key, each with the full text so far. A refused key
    // adds none: 05-03 is five keys but four reports, the last with 0503.
    void freeText_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("single, numeric: letters dropped")
            << "single"
            << "numeric"
            << "1a2"
            << "12" << QStringList{"option 0 1", "option 0 12"};
        QTest::newRow("single, date: digits only")
            << "single"
            << "date"
            << "05-03"
            << "0503" << QStringList{"option 0 0", "option 0 05", "option 0 050", "option 0 0503"};
        QTest::newRow("single, text: anything goes")
            << "single"
            << "text"
            << "a1 b"
            << "a1 b" << QStringList{"option 0 a", "option 0 a1", "option 0 a1 ", "option 0 a1 b"};
        QTest::newRow("multiple, numeric: letters dropped") << "multiple"
                                                            << "numeric"
                                                            << "7x"
                                                            << "7" << QStringList{"option 0 7"};
    }

    // A chosen option that asks for a value shows its field right under it, filtered by the
    // option's kind; the field keeps focus and caret while the question is sent back after
    // each edit. Choosing another single option hides it; its text stays stored.
    void freeText() {
        QFETCH(QString, type);
        QFETCH(QString, kind);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QStringList, expected);
        const bool single = type == "single";
        const QString frame = single ? "question.single_choice" : "question.multiple_choice";
        QVariantMap extra;
        // A single choice is stored as one position and a multiple choice as a list of them, so
        // both the key and the type of the value differ.
        extra[single ? "selectedIndex" : "selectedIndexes"] =
            single ? QVariant(0) : QVariant(ints({0}));
        QVERIFY(open(question(
            type, {option("Other", true, kind), option("None"), option("Later", true, kind)},
            extra)));
        QQuickItem* field = item(frame + ".option.0.text.field");
        QVERIFY(isShown(field));
        QCOMPARE(accessibleName(field), QString("Other"));
        QVERIFY(!item(frame + ".option.2.text")); // asks for a value but is not chosen

        field->forceActiveFocus();
        typeKeys(typed);
        QCOMPARE(field->property("text").toString(), kept);
        QCOMPARE(reports(), expected);
        // After an accepted key the text comes back through the question. If that rebuilt the
        // field or set its text anew, focus could be lost or the caret could jump; with 12 kept,
        // the caret has to stand at 2.
        QVERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("cursorPosition").toInt(), int(kept.size()));

        click(m_window.get(), item(frame + ".option.1"));
        // Tapping option 1 replaces a single choice, so option 0 loses its field. In a multiple
        // choice it is added to the set, so option 0 stays chosen and its field stays on screen.
        QCOMPARE(isShown(item(frame + ".option.0.text")), !single);
        QVERIFY(!item(frame + ".option.1.text"));
        // Choosing option 0 again has to bring the typed text back from optionValues, which a
        // change of choice leaves untouched.
        if (single) {
            click(m_window.get(), item(frame + ".option.0"));
            QTRY_VERIFY(isShown(item(frame + ".option.0.text.field")));
            QCOMPARE(item(frame + ".option.0.text.field")->property("text").toString(), kept);
        }
    }

    // The text depends on whether there are options and on whether the choice falls inside the
    // list. With three options, 5 is out of range and reads as no choice; with none, the hint
    // points to the previous question whether the choice is -1 or 2.
    void dropdownPlaceholder_data() {
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("usable");
        QTest::newRow("nothing chosen") << 3 << -1 << "en"
                                        << "Select an option" << true;
        QTest::newRow("stored choice beyond the list") << 3 << 5 << "en"
                                                       << "Select an option" << true;
        QTest::newRow("valid choice") << 3 << 1 << "en"
                                      << "Option 2" << true;
        QTest::newRow("no options yet") << 0 << -1 << "en"
                                        << "Answer the previous question first" << false;
        QTest::newRow("no options yet, Spanish") << 0 << 2 << "es"
                                                 << "Responde antes la pregunta anterior" << false;
        QTest::newRow("nothing chosen, Spanish") << 3 << -1 << "es"
                                                 << "Selecciona una opción" << true;
    }

    // What the closed drop-down shows; without options it is dimmed and does not open.
    void dropdownPlaceholder() {
        QFETCH(int, options);
        QFETCH(int, selected);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        QFETCH(bool, usable);
        QStringList labels;
        for (int i = 1; i <= options; ++i) {
            labels << QStringLiteral("Option %1").arg(i);
        }
        QVERIFY(open(question("dropdown", texts(labels), {{"selectedIndex", selected}}), false, 900,
                     language));
        QQuickItem* trigger = item("question.dropdown.trigger");
        QVERIFY(isShown(trigger));
        QCOMPARE(accessibleName(trigger), shown);
        // The dimming is applied to the trigger's parent, so the opacity is read there and not on
        // the trigger itself.
        QCOMPARE(trigger->parentItem()->opacity(), usable ? 1.0 : 0.5);
        click(m_window.get(), trigger);
        if (usable) {
            QTRY_VERIFY(isShown(item("question.dropdown.option.0")));
        } else {
            // That nothing opens cannot be waited for, so the test gives a list 100 ms to appear
            // and then looks.
            QTest::qWait(100);
            QVERIFY(!isShown(item("question.dropdown.option.0")));
        }
    }

    // The list opens below the chip, no taller than 280, and reports the chosen position; the
    // keyboard opens it with Space, moves with the arrows from the current choice and picks
    // with Enter.
    void dropdownChoosing() {
        QStringList labels;
        for (int i = 1; i <= 20; ++i) {
            labels << QStringLiteral("Option %1").arg(i);
        }
        QVERIFY(open(question("dropdown", texts(labels), {{"selectedIndex", 1}})));
        QQuickItem* trigger = item("question.dropdown.trigger");
        click(m_window.get(), trigger);
        QQuickItem* first = nullptr;
        // The option may not exist until the list has opened, so the lookup is repeated inside the
        // retry, and the null check comes before isShown.
        QTRY_VERIFY((first = item("question.dropdown.option.0")) && isShown(first));
        QQuickItem* menu = item("question.dropdown.option.0")->parentItem();
        // Climbs from the option to the menu, known either by its object name or as
        // QQuickPopupItem, the private Qt item that carries a popup. Past the top of the tree the
        // pointer is null, which the next check catches.
        while (menu && menu->objectName() != "question.dropdown.menu" &&
               qstrcmp(menu->metaObject()->className(), "QQuickPopupItem") != 0) {
            menu = menu->parentItem();
        }
        QVERIFY(menu);
        // The whole popup may be 12 higher than the list's limit of 280, with half a pixel for
        // rounding, so 292.5 at most.
        QVERIFY(menu->height() <= 280 + 12 + 0.5);
        // Both edges are turned into scene coordinates, because the y values of the two items need
        // not share an origin.
        QVERIFY(menu->mapToScene({0, 0}).y() >= trigger->mapToScene({0, trigger->height()}).y());
        QTest::qWait(150);
        click(m_window.get(), item("question.dropdown.option.2"));
        QTRY_COMPARE(reports(), QStringList{"dropdown 2"});
        QCOMPARE(accessibleName(trigger), QString("Option 3"));

        // The list has to be gone before the keyboard part starts, or Space could reach the open
        // list instead of the trigger.
        QTRY_VERIFY(!isShown(item("question.dropdown.option.0")));
        trigger->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window.get(), Qt::Key_Space);
        QTRY_VERIFY(isShown(item("question.dropdown.option.0")));
        // The earlier tap left option 2 chosen, so two steps down end on option 4.
        QTest::keyClick(m_window.get(), Qt::Key_Down);
        QTest::keyClick(m_window.get(), Qt::Key_Down);
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        // The extra parentheses keep the comma between the braces from splitting the macro's
        // arguments.
        QTRY_COMPARE(reports(), (QStringList{"dropdown 2", "dropdown 4"}));
        QTRY_VERIFY(!isShown(item("question.dropdown.option.0")));
    }

    // Four and five columns are the two sides of the limit where headings turn. The compact row
    // also has five columns and still expects the stacked form, so compact wins over the count.
    void matrixForms_data() {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("headings");
        QTest::newRow("4 columns: horizontal headings") << false << 4 << "horizontal";
        QTest::newRow("5 columns: diagonal headings") << false << 5 << "diagonal";
        QTest::newRow("8 columns: diagonal headings") << false << 8 << "diagonal";
        QTest::newRow("compact: stacked choice rows") << true << 5 << "stacked";
    }

    // Wide windows draw a table whose headings turn diagonal at 5 columns; compact ones stack
    // a choice row per column under each row's text. Hidden rows never show; a cell reads as
    // "row, column" and a tap reports that row set to that column.
    void matrixForms() {
        QFETCH(bool, compact);
        QFETCH(int, columns);
        QFETCH(QString, headings);
        // The hidden row in the middle shows that positions do not close up: Row C is still row 2
        // in names and reports. Row B even has a stored column, 1, which must not make it appear.
        QVariantList rows{option("Row A"), option("Row B", false, "text", true), option("Row C")};
        // The leading :: picks the helper function, since the local string of the same name hides
        // it.
        QVERIFY(open(question("matrix", rows,
                              {{"columns", ::headings(columns)}, {"matrix", ints({-1, 1, 0})}}),
                     compact, 1240));
        QVERIFY(isShown(item("question.matrix")));
        QQuickItem* heading = item("question.matrix.heading.0");
        if (headings == "stacked") {
            QVERIFY(!isShown(heading));
            QCOMPARE(item("question.matrix.option.2.1")->property("label").toString(),
                     QString("Col 2"));
        } else {
            QVERIFY(isShown(heading));
            QCOMPARE(heading->rotation(), headings == "diagonal" ? -45.0 : 0.0);
            QCOMPARE(heading->property("text").toString(), QString("Col 1"));
        }
        for (int column = 0; column < columns; ++column) {
            QVERIFY(isShown(item(QStringLiteral("question.matrix.option.0.%1").arg(column))));
            QVERIFY(!isShown(item(QStringLiteral("question.matrix.option.1.%1").arg(column))));
        }
        QQuickItem* cell = item("question.matrix.option.2.3");
        QCOMPARE(accessibleName(cell), QString("Row C, Col 4"));
        // Row C starts with column 0 stored. After the tap column 3 is marked and column 0 is not,
        // because the harness overwrites the row's single entry and the marks follow it.
        QVERIFY(item("question.matrix.option.2.0")->property("checked").toBool());
        click(m_window.get(), cell);
        QCOMPARE(reports(), QStringList{"matrix 2 3"});
        QVERIFY(cell->property("checked").toBool());
        QVERIFY(!item("question.matrix.option.2.0")->property("checked").toBool());
        // The whole table is on screen (no scrolling at this width), headings included.
        const QRectF view(item("t.view")->mapToScene({0, 0}), item("t.view")->size());
        QVERIFY(view.contains(cell->mapRectToScene(cell->boundingRect())));
        if (headings == "diagonal") {
            QQuickItem* last = item(QStringLiteral("question.matrix.heading.%1").arg(columns - 1));
            // A rotated item's own width does not tell where it is drawn, so its rectangle is
            // mapped to the scene, which gives the upright box around the slanted text. One pixel
            // is allowed on the right for rounding.
            const QRectF drawn = last->mapRectToScene(last->boundingRect());
            QVERIFY(drawn.right() <= view.right() + 1);
            QVERIFY(drawn.bottom() <= cell->mapToScene({0, 0}).y());
        }
    }

    // Columns that do not fit scroll sideways; Tab walks the cells and brings each into view.
    void matrixKeyboardScroll() {
        // The layout tests put a column at 80 at least, so eight columns need 640, which does not
        // fit in 600 even before the row texts.
        QVERIFY(open(question("matrix", texts({"Row A", "Row B"}),
                              {{"columns", headings(8)}, {"matrix", ints({-1, -1})}}),
                     false, 600));
        QVERIFY(isShown(item("question.matrix.scrollbar")));
        const QRectF view(item("t.view")->mapToScene({0, 0}), item("t.view")->size());
        QQuickItem* last = item("question.matrix.option.0.7");
        // The last cell has to start out of view; otherwise the check after the Tab keys would
        // pass even if nothing scrolled.
        QVERIFY(!view.contains(last->mapRectToScene(last->boundingRect())));
        tab(1);
        QVERIFY(hasFocus(item("question.matrix.option.0.0")));
        tab(7);
        QVERIFY(hasFocus(last));
        // The view need not have finished scrolling when the key click returns, so this check is
        // retried.
        QTRY_VERIFY(view.contains(last->mapRectToScene(last->boundingRect())));
        QTest::keyClick(m_window.get(), Qt::Key_Space);
        QCOMPARE(reports(), QStringList{"matrix 0 7"});
        // From the last column Tab goes on to the first cell of the next row. That cell is at the
        // far left, so the view has to follow in the other direction as well.
        tab(1);
        QVERIFY(hasFocus(item("question.matrix.option.1.0")));
        QQuickItem* next = item("question.matrix.option.1.0");
        QTRY_VERIFY(view.contains(next->mapRectToScene(next->boundingRect())));
    }

    // message is what remains after the last key: 12a ends on a refused key and keeps its message,
    // while 1a2 ends on an accepted one and has none. Refused keys do not appear among the
    // expected reports.
    void inputFilters_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("expected");
        const QString numbersOnly = "Only numbers are allowed.";
        const QString textOnly = "Only text is allowed; numbers are not accepted.";
        QTest::newRow("numeric: a letter after two digits is refused")
            << "numeric"
            << "12a"
            << "12" << numbersOnly << QStringList{"field 3 1", "field 3 12"};
        QTest::newRow("numeric: an accepted digit clears the message")
            << "numeric"
            << "1a2"
            << "12"
            << "" << QStringList{"field 3 1", "field 3 12"};
        QTest::newRow("text: letters pass") << "text"
                                            << "ab"
                                            << "ab"
                                            << "" << QStringList{"field 3 a", "field 3 ab"};
        QTest::newRow("text: a digit is refused") << "text"
                                                  << "a1"
                                                  << "a" << textOnly << QStringList{"field 3 a"};
    }

    // Each keystroke in a typed field goes through the field's filter; a refused one leaves
    // the accepted text and shows the field's message, which stays while the question is sent
    // back and goes with the next accepted keystroke.
    void inputFilters() {
        QFETCH(QString, kind);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, message);
        QFETCH(QStringList, expected);
        // The refusal text travels with the field as inputError, so the words come from the
        // question and the control decides when to show them.
        const QString error = kind == "numeric" ? "Only numbers are allowed."
                                                : "Only text is allowed; numbers are not accepted.";
        // Field 3 has spaces around its label, which must not reach the accessible name, Age.
        // Field 4 has no label and is named by the question's title instead.
        QVERIFY(open(question("input", {},
                              {{"fields", QVariantList{field(3, "  Age ", kind, true, "", error),
                                                       field(4, "", "text", false, "", "")}}})));
        QQuickItem* input = item("question.input.3");
        QVERIFY(isShown(input));
        QQuickItem* text = item("question.input.field.5");
        QVERIFY(text && input->isAncestorOf(text));
        QCOMPARE(accessibleName(text), QString("Age"));
        QCOMPARE(accessibleName(item("question.input.field.6")), QString("How often?"));

        text->forceActiveFocus();
        typeKeys(typed);
        QCOMPARE(text->property("text").toString(), kept);
        QCOMPARE(reports(), expected);
        QCOMPARE(input->property("errorText").toString(), message);
        // A refused key is not reported, so no update has followed it yet. This forces one, to
        // show that the message outlives it.
        resend();
        QCOMPARE(input->property("errorText").toString(), message);
        QVERIFY(text->hasActiveFocus());
        QCOMPARE(text->property("cursorPosition").toInt(), int(kept.size()));
        // The other field has its own message.
        QCOMPARE(item("question.input.4")->property("errorText").toString(), QString());
    }

    // A message belongs to one question: another question starts without it.
    void messagesEndWithTheQuestion() {
        QVariantMap first = question(
            "input", {},
            {{"fields",
              QVariantList{field(0, "Age", "numeric", false, "", "Only numbers are allowed.")}}});
        QVERIFY(open(first));
        item("question.input.field.2")->forceActiveFocus();
        typeKeys("x");
        QCOMPARE(item("question.input.0")->property("errorText").toString(),
                 QString("Only numbers are allowed."));
        QVariantMap second = first;
        // Just the id differs. The field, its number and its empty value are the same in both
        // questions, so the new id is what has to clear the message.
        second["id"] = "q2";
        m_window->setProperty("question", second);
        QTRY_COMPARE(item("question.input.0")->property("errorText").toString(), QString());
    }

    // The stored form starts with the year, and the field shows 2024-03-05 as 05/03/2024. That
    // shown form is not accepted as a stored value, and neither is a day missing from the
    // calendar.
    void dateField_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("hint");
        QTest::newRow("stored date") << "2024-03-05"
                                     << "en"
                                     << "05/03/2024"
                                     << "dd/mm/yyyy";
        // 23:30 UTC is already 6 March in a zone one hour ahead. The row expects the day as
        // written, 5 March.
        QTest::newRow("stored timestamp shows its day") << "2024-03-05T23:30:00Z"
                                                        << "en"
                                                        << "05/03/2024"
                                                        << "dd/mm/yyyy";
        QTest::newRow("30th of February: empty with the hint") << "2024-02-30"
                                                               << "en"
                                                               << ""
                                                               << "dd/mm/yyyy";
        QTest::newRow("not a date: empty with the hint") << "05/03/2024"
                                                         << "en"
                                                         << ""
                                                         << "dd/mm/yyyy";
        QTest::newRow("Spanish hint") << ""
                                      << "es"
                                      << ""
                                      << "dd/mm/aaaa";
    }

    // A date field shows the stored day or, when it does not read, nothing but the hint; it
    // is labelled by the question title when its own label is empty, and no wider than 336.
    void dateField() {
        QFETCH(QString, stored);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        QFETCH(QString, hint);
        // The label is a single space, so a blank label has to count as empty for the title to
        // take its place.
        QVERIFY(open(question("input", {},
                              {{"fields", QVariantList{field(0, " ", "date", true, stored, "")}}}),
                     false, 860, language));
        QQuickItem* date = item("question.input.0");
        QVERIFY(isShown(date));
        // The view is 860 wide here, so it is the field's own limit and not a lack of room that
        // keeps it narrow.
        QVERIFY(date->width() <= 336);
        QCOMPARE(date->property("label").toString(), QString("How often?"));
        QVERIFY(date->property("required").toBool());
        QQuickItem* trigger = item("question.input.0.trigger");
        QCOMPARE(trigger->property("valueText").toString(), shown);
        QCOMPARE(trigger->property("placeholder").toString(), hint);
        QCOMPARE(accessibleName(trigger), shown.isEmpty() ? hint : shown);
    }

    void datePicked_data() {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("pointer") << false;
        QTest::newRow("keyboard") << true;
    }

    // A picked day is reported in the stored form. From the keyboard the calendar opens on the
    // stored day and the arrows move from there.
    void datePicked() {
        QFETCH(bool, keyboard);
        QVERIFY(open(question(
            "input", {},
            {{"fields", QVariantList{field(2, "Since", "date", false, "2024-03-05", "")}}})));
        QQuickItem* trigger = item("question.input.2.trigger");
        if (keyboard) {
            tab(1);
            QVERIFY(hasFocus(trigger));
            QTest::keyClick(m_window.get(), Qt::Key_Space);
            // Day items are named without leading zeros, as in 2024-3-5, while stored and reported
            // dates have them, as in 2024-03-05.
            QTRY_VERIFY(hasFocus(item("question.input.2.day.2024-3-5")));
            // Down moves a week on, from 5 to 12 March. Right and Left then go to 13 and back to
            // 12, so both keys have to cancel out.
            QTest::keyClick(m_window.get(), Qt::Key_Down);
            QTest::keyClick(m_window.get(), Qt::Key_Right);
            QTest::keyClick(m_window.get(), Qt::Key_Left);
            QVERIFY(hasFocus(item("question.input.2.day.2024-3-12")));
            QTest::keyClick(m_window.get(), Qt::Key_Return);
        } else {
            click(m_window.get(), trigger);
            QQuickItem* day = nullptr;
            // The test does not change the month: the calendar has to open on March 2024, the
            // stored month, for this day to be there.
            QTRY_VERIFY((day = item("question.input.2.day.2024-3-12")) && isShown(day));
            QTest::qWait(150);
            click(m_window.get(), day);
        }
        // Pointer and keyboard have to end in the same single report. The trigger's new text then
        // comes from the question sent back, in the shown form again.
        QTRY_COMPARE(reports(), QStringList{"field 2 2024-03-12"});
        QCOMPARE(trigger->property("valueText").toString(), QString("12/03/2024"));
    }

    // places counts the visible texts that contain the markup. A closed drop-down adds one, its
    // chosen option. The matrix has two rows: as a table it adds five headings, 3 + 2 + 5 = 10;
    // stacked, the five column texts repeat under each row, 3 + 2 + 10 = 15.
    void serviceTextIsPlain_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("places");
        // Title, description, notice, then the control's own texts.
        QTest::newRow("single") << "single" << false << 3 + 2;
        QTest::newRow("multiple") << "multiple" << false << 3 + 2;
        QTest::newRow("drop-down") << "dropdown" << false << 3 + 1;
        QTest::newRow("matrix table") << "matrix" << false << 3 + 2 + 5;
        QTest::newRow("matrix stacked") << "matrix" << true << 3 + 2 + 10;
        QTest::newRow("input") << "input" << false << 3 + 1;
    }

    // Service texts are shown as written, markup included.
    void serviceTextIsPlain() {
        QFETCH(QString, type);
        QFETCH(bool, compact);
        QFETCH(int, places);
        const QString markup = "<b>x</b>";
        QVariantList columns;
        for (int i = 0; i < 5; ++i) {
            columns.append(markup);
        }
        // One map fills the keys of the different types at once, so the same call serves all six
        // rows. A text that belongs to another type must not show up, or the count at the end
        // would be too high.
        QVERIFY(open(question(type, texts({markup, markup}),
                              {{"title", markup},
                               {"description", markup},
                               {"selectedIndex", 0},
                               {"columns", columns},
                               {"fields", QVariantList{field(0, markup, "text", false, "", "")}}}),
                     compact));
        // The notice is not part of the question; the harness passes it to the view through a
        // property of its own.
        m_window->setProperty("notice", markup);
        QList<QQuickItem*> all;
        collectTexts(item("t.view"), all);
        int found = 0;
        for (QQuickItem* text : all) {
            // Items that exist but are not visible are left out, and so are texts without the
            // markup, such as wording of the controls themselves.
            if (!text->isVisible() || !text->property("text").toString().contains(markup)) {
                continue;
            }
            ++found;
            // The text property holds the markup however it is drawn, so the drawn width has to
            // tell the two apart. Eight characters take more than two font sizes, a single letter
            // less.
            const int pixelSize = text->property("font").value<QFont>().pixelSize();
            // Drawn as rich text it would be a single bold "x".
            QVERIFY2(text->property("contentWidth").toReal() > 2 * pixelSize,
                     qPrintable(text->objectName() + " " + text->parentItem()->objectName()));
        }
        // The loop checks just the texts it finds, so the exact count is needed to notice one that
        // is missing or shown twice.
        QCOMPARE(found, places);
    }
};

// Windows, focus and key events need a GUI application, which this macro creates before the tests
// run.
QTEST_MAIN(TstQuestionControls)

#include "tst_question_controls.moc"
