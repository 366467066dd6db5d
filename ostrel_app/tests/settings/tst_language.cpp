#include "ostrel_app/core/locale_aware_api_client.h"
#include "ostrel_app/features/settings/language_view_model.h"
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
    QTemporaryDir dir;
    std::shared_ptr<QSettings> preferences =
        std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);

    std::unique_ptr<ProviderContainer> container(const QLocale& device) const {
        return std::make_unique<ProviderContainer>(
            ProviderContainer::Options{{sharedPreferencesProvider.overrideWithValue(preferences),
                                        deviceLocaleProvider.overrideWithValue(device)},
                                       {}});
    }
};

int apiClientBuilds = 0;
const Provider<QString>
    clientLanguageProvider(QStringLiteral("clientLanguageProvider"), [](Ref ref) {
        ++apiClientBuilds;
        const auto client = ref.watch(localeAwareApiClientProvider(QStringLiteral("token-a")));
        return client->languageCode().value_or("");
    });
} // namespace

class TstLanguage : public QObject {
    Q_OBJECT

private slots:
    void resolveAppLocale_data() {
        QTest::addColumn<QString>("locale"); // empty: none chosen
        QTest::addColumn<QStringList>("supported");
        QTest::addColumn<QString>("expected");

        const QStringList both{"en", "es"};
        QTest::newRow("english of any country") << "en_GB" << both << "en";
        QTest::newRow("spanish") << "es_MX" << both << "es";
        QTest::newRow("unsupported falls back to spanish") << "fr_FR" << both << "es";
        QTest::newRow("none falls back to spanish") << "" << both << "es";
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
        const auto chosen = locale.isEmpty() ? std::nullopt : std::optional<QLocale>(locale);
        const QLocale resolved = ::resolveAppLocale(chosen, locales);
        QCOMPARE(QLocale::languageToCode(resolved.language()), expected);
    }

    void deviceLanguageUntilTheUserChooses() {
        Fixture fixture;
        auto container = fixture.container(QLocale(QLocale::German));
        QCOMPARE(container->read(appLanguageCodeProvider), QStringLiteral("es"));
        QVERIFY(!container->read(localeNotifierProvider).has_value());
        QVERIFY(!fixture.preferences->contains("app_locale"));

        container->notifier(localeNotifierProvider).toggleEsEn(QLocale(QLocale::Spanish));
        QCOMPARE(container->read(appLanguageCodeProvider), QStringLiteral("en"));
        QCOMPARE(fixture.preferences->value("app_locale").toString(), QStringLiteral("en"));

        // The choice survives a restart.
        auto restarted = fixture.container(QLocale(QLocale::German));
        QCOMPARE(restarted->read(appLanguageCodeProvider), QStringLiteral("en"));
    }

    void blankStoredChoiceFollowsTheDevice() {
        Fixture fixture;
        fixture.preferences->setValue("app_locale", "");
        auto container = fixture.container(QLocale(QLocale::English, QLocale::Canada));
        QVERIFY(!container->read(localeNotifierProvider).has_value());
        QCOMPARE(container->read(appLanguageCodeProvider), QStringLiteral("en"));
    }

    void preferencesMustBeGivenAtStartUp() {
        ProviderContainer container;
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
        auto subscription = container->listen(
            clientLanguageProvider, [&](const QString& code) { seen << code; }, true);
        const auto before =
            container->read(localeAwareApiClientProvider(QStringLiteral("token-a")));
        QCOMPARE(before->accessToken(), std::optional<QString>("token-a"));
        QCOMPARE(before->languageCode(), std::optional<QString>("en"));

        container->notifier(localeNotifierProvider).set(QLocale(QLocale::Spanish));
        const auto after = container->read(localeAwareApiClientProvider(QStringLiteral("token-a")));
        QVERIFY(after != before);
        QCOMPARE(after->languageCode(), std::optional<QString>("es"));
        QCOMPARE(seen, QStringList({"en", "es"}));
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
        ProviderScope::install(engine, *container);

        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "import Ostrel.App\n"
                          "Item {\n"
                          "    id: root\n"
                          "    property alias code: model.languageCode\n"
                          "    LanguageViewModel { id: model; objectName: \"languageModel\" }\n"
                          "}\n",
                          QUrl());
        std::unique_ptr<QObject> page(component.create());
        QVERIFY2(page, qPrintable(component.errorString()));
        QCOMPARE(page->property("code").toString(), QStringLiteral("en"));
        QVERIFY(container->exists(appLanguageCodeProvider));

        auto* model = page->findChild<LanguageViewModel*>("languageModel");
        QVERIFY(model);
        QSignalSpy changed(model, &LanguageViewModel::languageCodeChanged);
        QMetaObject::invokeMethod(model, "toggleLanguage");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(page->property("code").toString(), QStringLiteral("es"));

        // The catalogue follows the choice; a switch made on the catalogue (the signed-out
        // pages' menu) is kept as the choice.
        auto* translations = ostrel::ui::Translations::of(&engine);
        QCOMPARE(translations->language(), QStringLiteral("es"));
        translations->setLanguage(QStringLiteral("en"));
        QCOMPARE(page->property("code").toString(), QStringLiteral("en"));
        QCOMPARE(fixture.preferences->value(LocaleNotifier::kPreferenceKey).toString(),
                 QStringLiteral("en"));

        page.reset();
        QCoreApplication::processEvents();
        QVERIFY(!container->exists(appLanguageCodeProvider));
        QVERIFY(container->exists(localeNotifierProvider)); // lives as long as the app
    }
};

QTEST_MAIN(TstLanguage)
#include "tst_language.moc"
