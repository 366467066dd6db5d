// The About page offscreen at the three layout classes and in both languages, driven by its
// identifiers; its links go through the app's URL opener.

#include "ostrel_app/app_context.h"
#include "ostrel_app/features/login/login_form.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "testsupport/page_driver.h"

#include <QQuickStyle>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

// A statically linked QML plugin is registered only if something in the program refers to it.
// These macros make that reference, so that `import Ostrel.App` can be resolved when the window
// loads.
Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

namespace {
// The width is spliced between two raw strings, so pageWindow(420) yields `width: 420; height:
// 900`. SettingsPage fills the window, so this number is also the width that the page lays itself
// out in.
QByteArray pageWindow(int width) {
    return QByteArray(R"(
import QtQuick
import Ostrel.App
Window {
    width: )") +
           QByteArray::number(width) +
           R"(; height: 900
    SettingsPage { anchors.fill: parent }
}
)";
}
} // namespace

class TstAboutPage : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The URLs passed to the overridden opener, in order of arrival.
    QStringList m_opened;
    // What the overridden opener reports back. It is read when a link is tapped, so a test may
    // change it before or after open().
    bool m_opens = true;
    // Members are destroyed in reverse order, so the window goes before the engine that loaded it,
    // and the engine before the container it was given.
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    testsupport::PageDriver m_page;

    // Builds the container, then the engine, then the window, because each one needs the one
    // before. A test calls it first, as m_page has no window to drive until then.
    void open(int width, const QString& language) {
        // The file lies in m_dir, which outlives a single test, so a later test opens the same
        // preferences. That is why the language is set explicitly below and not left to the file
        // or to the device locale.
        auto prefs = std::make_shared<QSettings>(m_dir.filePath("prefs.ini"), QSettings::IniFormat);
        ProviderContainer::Options options;
        options.overrides.push_back(sharedPreferencesProvider.overrideWithValue(prefs));
        options.overrides.push_back(deviceLocaleProvider.overrideWithValue(QLocale("en")));
        // Records the URL instead of handing it to the platform, so no browser, mail or phone
        // program starts. The lambda captures `this`, so the container must not outlive the test
        // object.
        options.overrides.push_back(urlOpenerProvider.overrideWithValue([this](const QUrl& url) {
            m_opened << url.toString();
            return m_opens;
        }));
        m_container = std::make_unique<ProviderContainer>(std::move(options));
        // Set before the engine exists, so the page is already in the wanted language when it is
        // first loaded.
        m_container->notifier(localeNotifierProvider).set(QLocale(language));
        m_engine = std::make_unique<QQmlEngine>();
        uitest::setUpEngine(*m_engine);
        ostrel::AppContext::provide(*m_engine, *m_container);
        m_window = uitest::loadWindow(*m_engine, pageWindow(width));
        QVERIFY(m_window);
        m_page.window = m_window.get();
        QVERIFY(m_page.shown("settings.screen"));
    }

private slots:
    // Qt Quick Controls takes its style when the controls are first loaded, so this has to run
    // before any test opens a window.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    // Runs after every data row, including one that failed and returned early. Resetting m_opens
    // here keeps a refusing opener from leaking into the next test.
    void cleanup() {
        m_window.reset();
        m_engine.reset();
        m_container.reset();
        m_opened.clear();
        m_opens = true;
    }

    // Compact: company, application and support stacked; otherwise the company card on the
    // left half and the other two stacked on the right.
    void cardsFollowTheLayout_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("compact") << 420 << true;
        QTest::newRow("tablet") << 860 << false;
        QTest::newRow("expanded") << 1280 << false;
    }
    void cardsFollowTheLayout() {
        QFETCH(int, width);
        QFETCH(bool, stacked);
        open(width, "en");
        const QRectF company = m_page.sceneRect("settings.about.company_card");
        const QRectF app = m_page.sceneRect("settings.about.app_card");
        const QRectF support = m_page.sceneRect("settings.about.support_card");
        // Guards the comparisons below, which would say nothing about the layout if the rectangles
        // were empty.
        QVERIFY(!company.isEmpty() && !app.isEmpty() && !support.isEmpty());
        QVERIFY(app.top() < support.top());
        QCOMPARE(app.left(), support.left());
        if (stacked) {
            QCOMPARE(company.left(), app.left());
            QVERIFY(company.bottom() < app.top());
        } else {
            QVERIFY(company.right() < app.left());
            QCOMPARE(company.top(), app.top());
            // The two columns may differ by one pixel, while the vertical gap between the
            // right-hand cards has to be 32.
            QVERIFY(qAbs(company.width() - app.width()) <= 1);
            QCOMPARE(support.top() - app.bottom(), 32.0);
        }
    }

    void textsInBothLanguages_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("screenLabel");
        QTest::addColumn<QString>("supportLink");
        QTest::addColumn<QString>("website");
        QTest::newRow("en") << "en"
                            << "Settings"
                            << "website"
                            << "https://solvane.example/en";
        QTest::newRow("es") << "es"
                            << "Ajustes"
                            << "web"
                            << "https://solvane.example/es";
    }
    void textsInBothLanguages() {
        QFETCH(QString, language);
        QFETCH(QString, screenLabel);
        QFETCH(QString, supportLink);
        QFETCH(QString, website);
        open(1280, language);
        QCOMPARE(m_page.accessible("settings.screen", "name").toString(), screenLabel);
        QCOMPARE(m_page.textOf("settings.about.version.value"), QString("1.55.0"));
        // The release constant 2026-10-06, day/month/year in either language.
        QCOMPARE(m_page.textOf("settings.about.date.value"), QString("06/10/2026"));
        QCOMPARE(m_page.textOf("settings.about.support_link"), supportLink);
        QVERIFY(m_page.tap("settings.about.support_link"));
        // The website address ends in the language code, so this also shows that the link follows
        // the language. Comparing the whole list means that a second opening would fail too.
        QCOMPARE(m_opened, QStringList{website});
    }

    // Only the page's own addresses, with the phone number's spaces removed.
    void linksOpenThroughTheOpener_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("url");
        QTest::newRow("contact") << "settings.about.contact_link"
                                 << "mailto:support@solvane.example";
        QTest::newRow("phone") << "settings.about.phone_link"
                               << "tel:+34910000000";
    }
    void linksOpenThroughTheOpener() {
        QFETCH(QString, link);
        QFETCH(QString, url);
        open(420, "en");
        QVERIFY(m_page.tap(link));
        QCOMPARE(m_opened, QStringList{url});
    }

    // A platform that opens nothing leaves the page as it was.
    void unopenedLinkChangesNothing() {
        // The opener still records the URL before it returns false. The single entry in m_opened
        // therefore proves that the tap reached it, and the link must still be shown afterwards.
        m_opens = false;
        open(860, "en");
        QVERIFY(m_page.tap("settings.about.phone_link"));
        QCOMPARE(m_opened.size(), 1);
        QVERIFY(m_page.shown("settings.about.phone_link"));
    }
};

// Creates a GUI application object, without which no QQuickWindow can be made.
QTEST_MAIN(TstAboutPage)
#include "tst_about_page.moc"
