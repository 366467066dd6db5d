#pragma once

// The real app end to end: the stand-in service on the build's port (the port the dev build's
// service URL names) with a fresh copy of the demo data, the app's root view over its own
// container, and the user's gestures on it by semantic identifier. Tests that include this are
// QML app tests (they link the app's QML module) and run under tools/with-keyring.sh.

#include "ostrel_app/app_context.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "ostrel_app/router/app_router.h"
#include "ostrel_app/services/session_log_shipper.h"
#include "ostrel_ui/tests/ui_test_support.h"
#include "testsupport/child_process.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace testsupport {

class AppE2e {
public:
    static inline const QString kAna = QStringLiteral("ana.demo@ostrel.test");
    static inline const QString kPassword = QStringLiteral("Ostrel-demo1");

    ~AppE2e() {
        stopApp();
        if (m_service.state() != QProcess::NotRunning) {
            m_service.kill();
            m_service.waitForFinished(5000);
        }
    }

    static QString binDir() { return qEnvironmentVariable("OSTREL_BIN_DIR"); }

    // Starts the stand-in with the demo data; retries while an earlier run still holds the port.
    bool startService(const QStringList& extraArgs = {}) {
        const QStringList args =
            QStringList{"--port", "48620", "--data", m_data.path(), "--reset"} + extraArgs;
        endWithThisProcess(m_service);
        for (int attempt = 0; attempt < 30; ++attempt) {
            m_service.start(binDir() + "/ostrel_standin", args);
            if (!m_service.waitForStarted(10000)) {
                return false;
            }
            if (m_service.waitForReadyRead(15000) &&
                m_service.readLine().startsWith("listening on http://127.0.0.1:48620")) {
                return true;
            }
            m_service.kill();
            m_service.waitForFinished(5000);
            QTest::qWait(2000);
        }
        return false;
    }

    // Mounts Main.qml over a fresh container in `language` ("en" or "es"), `width` wide.
    void startApp(const QString& language, int width, int height = 900,
                  std::vector<Override> overrides = {}) {
        m_prefs = std::make_shared<QSettings>(m_home.filePath("prefs.ini"), QSettings::IniFormat);
        ProviderContainer::Options options;
        options.overrides = std::move(overrides);
        options.overrides.push_back(sharedPreferencesProvider.overrideWithValue(m_prefs));
        options.overrides.push_back(ostrel::sessionLogShipperProvider.overrideWithValue(
            std::make_shared<ostrel::SessionLogShipper>(m_prefs, nullptr)));
        container = std::make_unique<ProviderContainer>(std::move(options));
        container->notifier(localeNotifierProvider).set(QLocale(language));
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        ostrel::AppContext::provide(*engine, *container);
        engine->load(QUrl(QStringLiteral("qrc:/Ostrel/App/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        QVERIFY(window);
        window->resize(width, height);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void stopApp() {
        engine.reset();
        window = nullptr;
        container.reset();
    }

    ostrel::AppRouter* router() { return ostrel::AppContext::of(engine.get())->router(); }

    // Through the sign-in page, as the user does; ends on the signed-in home route.
    void signIn(const QString& email = kAna) {
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QString("/login"), 15000);
        tap("login.email_input.field");
        typeText(email);
        tap("login.password_input.field");
        typeText(kPassword);
        tap("login.submit_button");
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QString("/questionnaires"), 15000);
    }

    // The element once it is shown (waits up to `timeout` ms); null otherwise.
    QQuickItem* shown(const QString& name, int timeout = 15000) {
        QQuickItem* item = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                return (item = uitest::find(window, name)) && uitest::isShown(item) &&
                       item->width() > 0;
            },
            timeout);
        return item && uitest::isShown(item) ? item : nullptr;
    }

    // Scrolls every flickable that holds the item so that the item is inside its viewport.
    static void scrollIntoView(QQuickItem* item) {
        for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
            if (!p->inherits("QQuickFlickable")) {
                continue;
            }
            QQuickItem* content = p->property("contentItem").value<QQuickItem*>();
            const QPointF at = item->mapToItem(content, QPointF(0, 0));
            const qreal maxY = std::max(0.0, p->property("contentHeight").toReal() - p->height());
            const qreal y = p->property("contentY").toReal();
            if (at.y() < y || at.y() + item->height() > y + p->height()) {
                p->setProperty("contentY", std::clamp(at.y() - 40, 0.0, maxY));
            }
            const qreal maxX = std::max(0.0, p->property("contentWidth").toReal() - p->width());
            const qreal x = p->property("contentX").toReal();
            if (maxX > 0 && (at.x() < x || at.x() + item->width() > x + p->width())) {
                p->setProperty("contentX", std::clamp(at.x() - 40, 0.0, maxX));
            }
        }
    }

    // True while a page stack runs a transition: it takes no input then.
    static bool stackBusy(QQuickItem* item) {
        if (item->inherits("QQuickStackView") && item->property("busy").toBool()) {
            return true;
        }
        const auto children = item->childItems();
        return std::any_of(children.begin(), children.end(), stackBusy);
    }

    // A popup (menu, dialog) still open, or fading out, that does not hold `target`: a modal
    // one takes the next press for itself, as it does from a user who clicks that fast.
    bool popupOver(QQuickItem* target) const {
        const auto layers = topItem()->childItems();
        for (QQuickItem* layer : layers) {
            if (!layer->inherits("QQuickOverlay")) {
                continue;
            }
            for (QQuickItem* popup : layer->childItems()) {
                if (popup->inherits("QQuickPopupItem") && popup->isVisible() &&
                    !popup->isAncestorOf(target)) {
                    return true;
                }
            }
        }
        return false;
    }

    // Waits until the element is shown and has stopped moving, brings it into view, clicks it.
    void tap(const QString& name) {
        QQuickItem* item = shown(name);
        QVERIFY2(item, qPrintable("not shown: " + name));
        QTRY_VERIFY(!stackBusy(window->contentItem()));
        QTRY_VERIFY2(!popupOver(item), qPrintable("a popup covers " + name));
        // A popup closed by the previous tap (a menu item, a dialog button) has just let go of
        // the window: a press that comes at once is not the user's pace.
        if (m_closedPopupAt.isValid()) {
            QTest::qWait(std::max<qint64>(0, 300 - m_closedPopupAt.elapsed()));
            m_closedPopupAt.invalidate();
        }
        scrollIntoView(item);
        QPointer<QQuickItem> target(item);
        QPointF last(-1, -1);
        while (target && target->mapToScene({0, 0}) != last) {
            last = target->mapToScene({0, 0});
            QTest::qWait(60);
        }
        QVERIFY2(target, qPrintable(name));
        const bool inPopup = insidePopup(target);
        uitest::click(window, target);
        if (inPopup) {
            m_closedPopupAt.start();
        }
    }

    // The window's top item: the overlay with popups and banners lies under it.
    QQuickItem* topItem() const {
        QQuickItem* content = window->contentItem();
        return content->parentItem() ? content->parentItem() : content;
    }

    static bool insidePopup(QQuickItem* item) {
        for (QQuickItem* p = item; p; p = p->parentItem()) {
            if (p->inherits("QQuickPopupItem")) {
                return true;
            }
        }
        return false;
    }

    void typeText(const QString& text) {
        for (const QChar c : text) {
            QTest::keyClick(window, c.toLatin1());
        }
    }

    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;

private:
    QElapsedTimer m_closedPopupAt;
    QTemporaryDir m_data;
    QTemporaryDir m_home;
    QProcess m_service;
    std::shared_ptr<QSettings> m_prefs;
};

} // namespace testsupport
