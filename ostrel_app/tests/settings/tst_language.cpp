/*
 * Checks how the app settles on a language, from the stored choice or else the device's locale,
 * and how a switch reaches whatever depends on it. Fixture supplies temporary preferences and
 * containers over them; one test goes without it to show that reading then fails. Changes enter
 * through the locale notifier or the app context, and the tests follow them into API clients, a
 * view-model on a QML page and the translation catalogue. Two small providers and a view-model
 * defined here make rebuilding and disposal visible.
 */
#include "ostrel_app/app_context.h"
#include "ostrel_app/core/locale_aware_api_client.h"
#include "ostrel_app/core/providers/view_model.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "ostrel_ui/src/translations.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

namespace {
// A small fixture: a preferences file in a temporary folder and a container over it.
struct Fixture {
    // Declared first because the initialiser of `preferences` needs its path. It is also destroyed
    // last, so the folder is still there when the fixture lets go of the settings.
    QTemporaryDir dir;
    std::shared_ptr<QSettings> preferences =
        std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);

    // Every call makes a new container over the same preferences, so a second call stands for a
    // restart of the app.
    std::unique_ptr<ProviderContainer> container(const QLocale& device) const {
        return std::make_unique<ProviderContainer>(
            ProviderContainer::Options{{sharedPreferencesProvider.overrideWithValue(preferences),
                                        deviceLocaleProvider.overrideWithValue(device)},
                                       {}});
    }
};

// Counts the runs of the provider below. It is shared by the whole program, so a test has to reset
// it before relying on it.
int apiClientBuilds = 0;
// Watches the client and not the language itself, so it runs again only when a language change
// really replaces the client for "token-a".
const Provider<QString>
    clientLanguageProvider(QStringLiteral("clientLanguageProvider"), [](Ref ref) {
        ++apiClientBuilds;
        const auto client = ref.watch(localeAwareApiClientProvider(QStringLiteral("token-a")));
        return client->languageCode().value_or("");
    });

// Auto-dispose, so the test sees when the last page watching it has gone.
const Provider<QString> probeProvider(QStringLiteral("probeProvider"),
                                      [](Ref ref) { return ref.watch(appLanguageCodeProvider); });

class ProbeViewModel : public ViewModel {
    Q_OBJECT
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY languageCodeChanged)

public:
    using ViewModel::ViewModel;
    QString languageCode() const { return m_code; }

signals:
    void languageCodeChanged();

protected:
    // The watch delivers the current value as well as later ones, which is why a new page shows a
    // code before anything has changed.
    void attach(ProviderContainer&) override {
        watch(probeProvider, [this](const QString& code) {
            // Stored before the signal goes out, because bindings read languageCode() again in
            // response to it.
            m_code = code;
            emit languageCodeChanged();
        });
    }

private:
    QString m_code;
};
} // namespace

class TstLanguage : public QObject {
    Q_OBJECT

private slots:
    // The rows fix the order of choice: a supported locale with the same language, whatever the
    // country; then Spanish, if it is supported or the list is empty; then the first supported
    // one. So "fr" gives "es" from {en, es} but "en" from {en, de}.
    void resolveAppLocale_data() {
        QTest::addColumn<QString>("locale"); // empty: none chosen
        QTest::addColumn<QStringList>("supported");
        QTest::addColumn<QString>("expected");

        const QStringList both{"en", "es"};
        QTest::newRow("english of any country") << "en_GB" << both << "en";
        QTest::newRow("spanish") << "es_MX" << both << "es";
        QTest::newRow("unsupported falls back to spanish") << "fr_FR" << both << "es";
        QTest::newRow("none falls back to spanish") << "" << both << "es";
        // "iw" is the old code for Hebrew, which QLocale reports as "he", so it matches the
        // supported "he".
        QTest::newRow("old code is canonical") << "iw" << QStringList{"en", "he"} << "he";
        QTest::newRow("upper-case code") << "EN" << both << "en";
        QTest::newRow("no spanish: the first") << "fr" << QStringList{"en", "de"} << "en";
        QTest::newRow("empty list: spanish") << "en" << QStringList{} << "es";
    }
    void resolveAppLocale() {
        QFETCH(QString, locale);
        QFETCH(QStringList, supported);
        QFETCH(QString, expected);
        QList<QLocale> locales;
        for (const QString& code : supported) {
            locales << QLocale(code);
        }
        // An empty string has to become nullopt, since QLocale("") would be a locale of its own
        // and not the lack of a choice.
        const auto chosen = locale.isEmpty() ? std::nullopt : std::optional<QLocale>(locale);
        const QLocale resolved = ::resolveAppLocale(chosen, locales);
        QCOMPARE(QLocale::languageToCode(resolved.language()), expected);
    }

    void deviceLanguageUntilTheUserChooses() {
        Fixture fixture;
        auto container = fixture.container(QLocale(QLocale::German));
        QCOMPARE(container->read(appLanguageCodeProvider), QStringLiteral("es"));
        // The "es" above is only the fallback for an unsupported German device. It must not be
        // taken or stored as the user's choice.
        QVERIFY(!container->read(localeNotifierProvider).has_value());
        QVERIFY(!fixture.preferences->contains("app_locale"));

        // Toggling from Spanish gives English, and this time the result is written to the
        // preferences.
        container->notifier(localeNotifierProvider).toggleEsEn(QLocale(QLocale::Spanish));
        QCOMPARE(container->read(appLanguageCodeProvider), QStringLiteral("en"));
        QCOMPARE(fixture.preferences->value("app_locale").toString(), QStringLiteral("en"));

        // The choice survives a restart.
        auto restarted = fixture.container(QLocale(QLocale::German));
        // The device is still German, which alone would give "es", so "en" can only come from the
        // stored choice.
        QCOMPARE(restarted->read(appLanguageCodeProvider), QStringLiteral("en"));
    }

    void blankStoredChoiceFollowsTheDevice() {
        Fixture fixture;
        // The key exists but is empty, which counts as no choice. The Canadian English device then
        // decides, and its country is ignored.
        fixture.preferences->setValue("app_locale", "");
        auto container = fixture.container(QLocale(QLocale::English, QLocale::Canada));
        QVERIFY(!container->read(localeNotifierProvider).has_value());
        QCOMPARE(container->read(appLanguageCodeProvider), QStringLiteral("en"));
    }

    void preferencesMustBeGivenAtStartUp() {
        ProviderContainer container;
        // The container itself can be built without the override. The error comes with the first
        // read that needs the preferences, and its text has to name the provider at fault.
        try {
            container.read(appLanguageCodeProvider);
            QFAIL("read without preferences succeeded");
        } catch (const MustOverrideError& e) {
            QVERIFY(QString::fromUtf8(e.what()).contains(
                "sharedPreferencesProvider must be overridden at start-up"));
        }
    }

    void languageChangeRebuildsClients() {
        apiClientBuilds = 0;
        Fixture fixture;
        auto container = fixture.container(QLocale(QLocale::English));
        QStringList seen;
        // The `true` delivers the current value at once, so "en" is the first entry in `seen` and
        // the first build happens here.
        auto subscription = container->listen(
            clientLanguageProvider, [&](const QString& code) { seen << code; }, true);
        const auto before =
            container->read(localeAwareApiClientProvider(QStringLiteral("token-a")));
        QCOMPARE(before->accessToken(), std::optional<QString>("token-a"));
        QCOMPARE(before->languageCode(), std::optional<QString>("en"));

        container->notifier(localeNotifierProvider).set(QLocale(QLocale::Spanish));
        const auto after = container->read(localeAwareApiClientProvider(QStringLiteral("token-a")));
        // A switch has to produce another client object, not alter the one that callers already
        // hold.
        QVERIFY(after != before);
        QCOMPARE(after->languageCode(), std::optional<QString>("es"));
        QCOMPARE(seen, QStringList({"en", "es"}));
        // One build for "en" when listening began and one for "es" after the switch. Reading the
        // client directly does not count.
        QCOMPARE(apiClientBuilds, 2);

        // Signed out: no token.
        const auto anonymous = container->read(localeAwareApiClientProvider(std::nullopt));
        QVERIFY(!anonymous->accessToken().has_value());
    }

    // A page's view-model subscribes while the page lives and lets go when the page goes.
    void viewModelLivesWithItsPage() {
        Fixture fixture;
        auto container = fixture.container(QLocale(QLocale::English));
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        // The page is created from the engine alone, so this is how its view-model reaches the
        // container. It therefore has to come before create().
        ostrel::AppContext::provide(engine, *container);
        qmlRegisterType<ProbeViewModel>("Ostrel.Test", 1, 0, "ProbeViewModel");

        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "import Ostrel.Test\n"
                          "Item {\n"
                          "    property alias code: model.languageCode\n"
                          "    ProbeViewModel { id: model }\n"
                          "}\n",
                          QUrl());
        std::unique_ptr<QObject> page(component.create());
        QVERIFY2(page, qPrintable(component.errorString()));
        QCOMPARE(page->property("code").toString(), QStringLiteral("en"));
        // The probe exists only because the page's view-model watches it; the test itself never
        // reads it.
        QVERIFY(container->exists(probeProvider));

        container->notifier(localeNotifierProvider).set(QLocale(QLocale::Spanish));
        QCOMPARE(page->property("code").toString(), QStringLiteral("es"));

        page.reset();
        // Disposal is not expected to happen within reset(), so pending events are run before
        // checking that the probe has gone.
        QCoreApplication::processEvents();
        QVERIFY(!container->exists(probeProvider));
        QVERIFY(container->exists(localeNotifierProvider)); // lives as long as the app
    }

    // The preferences decide the language; the app context and the engine's catalogue follow,
    // and a switch through the context is kept as the user's choice.
    void languageHasOneOwner() {
        Fixture fixture;
        auto container = fixture.container(QLocale(QLocale::English));
        QQmlEngine engine;
        ostrel::AppContext* context = ostrel::AppContext::provide(engine, *container);
        auto* translations = ostrel::ui::Translations::of(&engine);
        QCOMPARE(context->languageCode(), QStringLiteral("en"));
        QCOMPARE(translations->language(), QStringLiteral("en"));

        // Created after the initial checks, so it counts only the switches that follow.
        QSignalSpy changed(context, &ostrel::AppContext::languageCodeChanged);
        // Called by name, as QML would do. Context and test share a thread, so the call has
        // finished when the next line checks its effects.
        QMetaObject::invokeMethod(context, "toggleLanguage");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(context->languageCode(), QStringLiteral("es"));
        QCOMPARE(translations->language(), QStringLiteral("es"));
        QCOMPARE(fixture.preferences->value(LocaleNotifier::kPreferenceKey).toString(),
                 QStringLiteral("es"));

        // A choice made anywhere else in the app reaches the catalogue the same way.
        container->notifier(localeNotifierProvider).set(QLocale(QLocale::English));
        QCOMPARE(translations->language(), QStringLiteral("en"));
        // One signal for the toggle and one for the notifier's change, so neither route signals
        // twice or stays silent.
        QCOMPARE(changed.count(), 2);
    }
};

QTEST_MAIN(TstLanguage)
#include "tst_language.moc"
