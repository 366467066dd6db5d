// The Linux backend against stand-ins of the polkit authority and fprintd on a private bus:
// which facilities count as available, how each answer of polkit and each end of a fingerprint
// verification maps to a result, that the reader is always given back, and that a service that
// never answers does not hold the app.
#include "ostrel_app/features/biometrics/biometric_auth.h"
#include "ostrel_app/features/biometrics/linux_biometric_backend.h"
#include "testsupport/await_task.h"
#include "testsupport/fake_desktop_auth.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <QXmlStreamReader>

using testsupport::awaitTask;
using testsupport::FakeFprintd;
using testsupport::FakePolkitAuthority;

Q_DECLARE_METATYPE(FakePolkitAuthority::Answer)
Q_DECLARE_METATYPE(BiometricResult)

namespace {
using namespace std::chrono_literals;

// A service that never answers is given up after kShortWait; short so the tests stay quick.
constexpr auto kShortWait = 500ms;
constexpr auto kLongWait = 30s;

struct Desktop {
    testsupport::PrivateBus bus;
    std::unique_ptr<FakePolkitAuthority> polkit;
    std::unique_ptr<FakeFprintd> fprintd;
    std::shared_ptr<LinuxBiometricBackend> backend;
    std::unique_ptr<BiometricAuth> auth;

    // Publishes the services asked for; the backend is made by `connect()`.
    Desktop(bool withPolkit, bool withFprintd) {
        if (bus.address().isEmpty()) {
            return;
        }
        if (withPolkit) {
            polkit = std::make_unique<FakePolkitAuthority>(bus.address());
            polkit->publish(QStringLiteral("/org/freedesktop/PolicyKit1/Authority"));
        }
        if (withFprintd) {
            fprintd = std::make_unique<FakeFprintd>(bus.address());
            fprintd->publish();
        }
    }

    // `wait` bounds every call, the prompt and the scan: short only where a service is meant to
    // stay silent, so a slow machine never turns an answer into a time-out.
    BiometricAuth& connect(std::chrono::milliseconds wait = kLongWait) {
        LinuxBiometricSettings settings;
        settings.busAddress = bus.address();
        settings.callTimeout = wait;
        settings.promptTimeout = wait;
        settings.scanTimeout = wait;
        backend = std::make_shared<LinuxBiometricBackend>(settings);
        auth = std::make_unique<BiometricAuth>(backend);
        return *auth;
    }
};
} // namespace

class TstLinuxBiometrics : public QObject {
    Q_OBJECT

private slots:
    void availability_data() {
        QTest::addColumn<bool>("polkit");
        QTest::addColumn<bool>("polkitAnswers");
        QTest::addColumn<bool>("fprintd");
        QTest::addColumn<bool>("device");
        QTest::addColumn<QStringList>("enrolled");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("fingerprint");

        const QStringList finger{QStringLiteral("left-thumb")};
        QTest::newRow("neither") << false << false << false << false << QStringList() << false
                                 << false;
        QTest::newRow("polkit only")
            << true << true << false << false << QStringList() << true << false;
        QTest::newRow("fprintd without a device")
            << false << false << true << false << finger << false << false;
        QTest::newRow("fprintd without an enrolled finger")
            << false << false << true << true << QStringList() << false << false;
        QTest::newRow("fprintd with an enrolled finger")
            << false << false << true << true << finger << true << true;
        QTest::newRow("both") << true << true << true << true << finger << true << true;
        QTest::newRow("an authority that never answers")
            << true << false << false << false << QStringList() << false << false;
        QTest::newRow("an authority that never answers, a finger enrolled")
            << true << false << true << true << finger << true << true;
    }

    // The device's own unlock is always enrolled where an authority answers; a fingerprint
    // counts only once fprintd has a finger for this user.
    void availability() {
        QFETCH(bool, polkit);
        QFETCH(bool, polkitAnswers);
        QFETCH(bool, fprintd);
        QFETCH(bool, device);
        QFETCH(QStringList, enrolled);
        QFETCH(bool, available);
        QFETCH(bool, fingerprint);

        Desktop desk(polkit, fprintd);
        QVERIFY2(!desk.bus.address().isEmpty(), "dbus-daemon did not start");
        if (desk.polkit) {
            desk.polkit->answersProbes = polkitAnswers;
        }
        if (desk.fprintd) {
            desk.fprintd->hasDevice = device;
            desk.fprintd->enrolled = enrolled;
        }
        BiometricAuth& auth = desk.connect(polkit && !polkitAnswers ? kShortWait : kLongWait);
        QCOMPARE(awaitTask(auth.isAvailable()), available);
        const QList<BiometricKind> expected =
            fingerprint ? QList<BiometricKind>{BiometricKind::fingerprint} : QList<BiometricKind>{};
        QCOMPARE(awaitTask(auth.availableBiometrics()), expected);
        if (!available) {
            QCOMPARE(awaitTask(auth.authenticate(false, QStringLiteral("Authenticate to sign in"))),
                     BiometricResult::unavailable);
        }
    }

    void busUnreachable() {
        LinuxBiometricSettings settings;
        settings.busAddress = QStringLiteral("unix:path=/nonexistent/ostrel-bus");
        BiometricAuth auth(std::make_shared<LinuxBiometricBackend>(settings));
        QCOMPARE(awaitTask(auth.isAvailable()), false);
        QCOMPARE(awaitTask(auth.availableBiometrics()), QList<BiometricKind>{});
        QCOMPARE(awaitTask(auth.authenticate(true, QString())), BiometricResult::unavailable);
    }

    void deviceUnlock_data() {
        QTest::addColumn<FakePolkitAuthority::Answer>("answer");
        QTest::addColumn<BiometricResult>("result");
        QTest::newRow("authorized")
            << FakePolkitAuthority::Answer::authorized << BiometricResult::success;
        QTest::newRow("not authorized")
            << FakePolkitAuthority::Answer::notAuthorized << BiometricResult::failed;
        QTest::newRow("prompt dismissed")
            << FakePolkitAuthority::Answer::dismissed << BiometricResult::failed;
        QTest::newRow("never answered")
            << FakePolkitAuthority::Answer::silent << BiometricResult::failed;
    }

    // The device's own unlock: polkit checks the app's action for this very process, with the
    // agent allowed to ask; the fingerprint reader is left alone.
    void deviceUnlock() {
        QFETCH(FakePolkitAuthority::Answer, answer);
        QFETCH(BiometricResult, result);

        Desktop desk(true, true);
        QVERIFY2(!desk.bus.address().isEmpty(), "dbus-daemon did not start");
        desk.polkit->answer = answer;
        BiometricAuth& auth =
            desk.connect(answer == FakePolkitAuthority::Answer::silent ? kShortWait : kLongWait);
        QCOMPARE(awaitTask(auth.authenticate(false, QStringLiteral("Authenticate to sign in"))),
                 result);

        QCOMPARE(desk.polkit->checks.size(), 1);
        const FakePolkitAuthority::Check check = desk.polkit->checks.first();
        QCOMPARE(check.actionId, QString::fromLatin1(kOstrelPolkitAction));
        QCOMPARE(check.subjectKind, QStringLiteral("system-bus-name"));
        QVERIFY2(check.subjectName.startsWith(':'), qPrintable(check.subjectName));
        QCOMPARE(check.flags, 1u);
        QVERIFY(desk.fprintd->deviceCalls.isEmpty());
        // A prompt nobody answered is closed, not left on the screen.
        const QStringList cancelled = answer == FakePolkitAuthority::Answer::silent
                                          ? QStringList{check.cancellationId}
                                          : QStringList{};
        QTRY_COMPARE(desk.polkit->cancelled, cancelled);
    }

    // Without an authority the device's own unlock is the fingerprint.
    void deviceUnlockWithoutAuthorityUsesFingerprint() {
        Desktop desk(false, true);
        QVERIFY2(!desk.bus.address().isEmpty(), "dbus-daemon did not start");
        BiometricAuth& auth = desk.connect();
        QCOMPARE(awaitTask(auth.authenticate(false, QString())), BiometricResult::success);
        QVERIFY(desk.fprintd->deviceCalls.contains(QStringLiteral("VerifyStart")));
    }

    void fingerprint_data() {
        QTest::addColumn<QString>("verifyResult");
        QTest::addColumn<bool>("claimable");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<BiometricResult>("result");
        QTest::addColumn<QStringList>("calls");

        const QStringList full{"Claim", "VerifyStart", "VerifyStop", "Release"};
        const auto row = [&](const char* name, const QString& verify, BiometricResult result) {
            QTest::newRow(name) << verify << true << false << result << full;
        };
        row("match", "verify-match", BiometricResult::success);
        row("no match", "verify-no-match", BiometricResult::failed);
        row("retry scan", "verify-retry-scan", BiometricResult::failed);
        row("swipe too short", "verify-swipe-too-short", BiometricResult::failed);
        row("disconnected", "verify-disconnected", BiometricResult::failed);
        row("unknown error", "verify-unknown-error", BiometricResult::failed);
        row("no finger in time", "", BiometricResult::failed);
        // Someone else holds the reader: nothing to verify, and our release is refused.
        QTest::newRow("claim refused")
            << "verify-match" << false << false << BiometricResult::failed
            << QStringList{"Claim", "VerifyStop", "Release"};
        QTest::newRow("reader never answers")
            << "verify-match" << true << true << BiometricResult::failed
            << QStringList{"Claim", "VerifyStop", "Release"};
    }

    // Claim, verify, and always stop and release, whatever ended the attempt.
    void fingerprint() {
        QFETCH(QString, verifyResult);
        QFETCH(bool, claimable);
        QFETCH(bool, silent);
        QFETCH(BiometricResult, result);
        QFETCH(QStringList, calls);

        Desktop desk(true, true);
        QVERIFY2(!desk.bus.address().isEmpty(), "dbus-daemon did not start");
        desk.fprintd->verifyResult = verifyResult;
        desk.fprintd->claimable = claimable;
        BiometricAuth& auth =
            desk.connect(silent || verifyResult.isEmpty() ? kShortWait : kLongWait);
        // Availability is probed first; the reader goes silent only for the verification.
        QVERIFY(awaitTask(auth.isAvailable()));
        desk.fprintd->silent = silent;
        QCOMPARE(awaitTask(auth.authenticate(true, QString())), result);
        QTRY_COMPARE(desk.fprintd->deviceCalls, calls);
        QVERIFY(!desk.fprintd->claimed || silent);
        QVERIFY(desk.polkit->checks.isEmpty());
    }

    // The app gives up waiting for a finger: failed, and the reader is given back.
    void cancelledVerificationReleasesTheReader() {
        Desktop desk(false, true);
        QVERIFY2(!desk.bus.address().isEmpty(), "dbus-daemon did not start");
        desk.fprintd->verifyResult.clear();
        BiometricAuth& auth = desk.connect(10min);
        std::optional<BiometricResult> outcome;
        auto run = [&]() -> QCoro::Task<> {
            outcome = co_await auth.authenticate(true, QString());
        };
        auto task = run();
        QTRY_VERIFY(desk.fprintd->deviceCalls.contains(QStringLiteral("VerifyStart")));
        QVERIFY(!outcome);
        desk.backend->cancel();
        QTRY_VERIFY(outcome.has_value());
        QCOMPARE(*outcome, BiometricResult::failed);
        QTRY_COMPARE(desk.fprintd->deviceCalls,
                     (QStringList{"Claim", "VerifyStart", "VerifyStop", "Release"}));
        QVERIFY(!desk.fprintd->claimed);
    }

    // fprintd going away mid-scan ends the attempt at once instead of waiting for a finger.
    void fprintdLeavingEndsTheVerification() {
        Desktop desk(false, true);
        QVERIFY2(!desk.bus.address().isEmpty(), "dbus-daemon did not start");
        desk.fprintd->verifyResult.clear();
        BiometricAuth& auth = desk.connect(10min);
        std::optional<BiometricResult> outcome;
        auto run = [&]() -> QCoro::Task<> {
            outcome = co_await auth.authenticate(true, QString());
        };
        auto task = run();
        QTRY_VERIFY(desk.fprintd->deviceCalls.contains(QStringLiteral("VerifyStart")));
        desk.fprintd->vanish();
        QTRY_VERIFY(outcome.has_value());
        QCOMPARE(*outcome, BiometricResult::failed);
    }

    // What polkit would load: valid against its DTD, the action the backend checks, the user's
    // own authentication in every session state, and the prompt text in both languages.
    void actionFile() {
        const QString path =
            qEnvironmentVariable("OSTREL_SOURCE_DIR") + "/ostrel_app/data/org.ostrel.app.policy";
        QProcess xmllint;
        xmllint.start(QStringLiteral("xmllint"), {"--noout", "--nonet", "--dtdvalid",
                                                  "/usr/share/polkit-1/policyconfig-1.dtd", path});
        QVERIFY2(xmllint.waitForFinished(30000), "xmllint did not run");
        QVERIFY2(xmllint.exitStatus() == QProcess::NormalExit && xmllint.exitCode() == 0,
                 xmllint.readAllStandardError().constData());

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QStringList actions;
        QMap<QString, QString> defaults;
        QMap<QString, QString> messages;
        QMap<QString, QString> descriptions;
        QString element;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                element = xml.name().toString();
                if (element == QLatin1String("action")) {
                    actions << xml.attributes().value(QStringLiteral("id")).toString();
                }
                const QString lang = xml.attributes().value(QStringLiteral("xml:lang")).toString();
                if (element == QLatin1String("message")) {
                    messages[lang] = xml.readElementText();
                } else if (element == QLatin1String("description")) {
                    descriptions[lang] = xml.readElementText();
                } else if (element.startsWith(QLatin1String("allow_"))) {
                    defaults[element] = xml.readElementText().trimmed();
                }
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(actions, QStringList{QString::fromLatin1(kOstrelPolkitAction)});
        const QMap<QString, QString> ownAuthentication{{"allow_any", "auth_self"},
                                                       {"allow_inactive", "auth_self"},
                                                       {"allow_active", "auth_self"}};
        QCOMPARE(defaults, ownAuthentication);
        const QMap<QString, QString> prompt{{"", "Authenticate to sign in"},
                                            {"es", "Autentícate para iniciar sesión"}};
        QCOMPARE(messages, prompt);
        QCOMPARE(descriptions.keys(), (QStringList{"", "es"}));
    }
};

QTEST_GUILESS_MAIN(TstLinuxBiometrics)
#include "tst_linux_biometrics.moc"
