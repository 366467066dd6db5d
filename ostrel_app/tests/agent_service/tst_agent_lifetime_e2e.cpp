// The real app binary, signed in against the stand-in on the build's service port (a private
// keyring: tools/with-keyring.sh) on its own X server: once the window is closed, or the app is
// killed, nothing it started (the agent, a trawlex) may keep running.

#include "ostrel_app/core/safe_secure_storage.h"
#include "ostrel_app/features/auth/auth_api.h"
#include "ostrel_app/features/auth/auth_storage.h"

#include "testsupport/await_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <csignal>
#include <memory>

using testsupport::awaitTask;

namespace {

// The port is repeated in the arguments and the expected greeting in startService; the three must
// change together.
const QString kBase = QStringLiteral("http://127.0.0.1:48620/api/v1");

struct ProcEntry {
    qint64 pid = 0;
    qint64 ppid = 0;
    bool zombie = false;
    QByteArray cmdline;
};

// Reads one process from /proc, or gives nothing when the process is gone, which can happen at any
// moment between listing it and opening its files.
std::optional<ProcEntry> procEntry(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // "pid (comm) state ppid ...": the fields after the last ')'.
    const QByteArray fields = stat.readAll();
    // The name may itself hold spaces and parentheses, so the split starts after the last one: "41
    // (my app) S 7 ..." leaves "S 7 ...", with the state at index 0 and the parent pid at index 1.
    const QList<QByteArray> rest = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
    ProcEntry entry{pid, rest.value(1).toLongLong(), rest.value(0) == "Z", {}};
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly)) {
        // Arguments are separated by NUL bytes; as spaces they can be searched and printed as one
        // C string, which would otherwise end after the first argument.
        entry.cmdline = cmdline.readAll().replace('\0', ' ');
    }
    return entry;
}

// Every living process below `root`.
QList<ProcEntry> descendants(qint64 root) {
    QList<ProcEntry> all;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs)) {
        // Entries of /proc that are not processes, such as "self", fail the number conversion and
        // are skipped.
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (numeric) {
            if (const auto entry = procEntry(pid); entry && !entry->zombie) {
                all.append(*entry);
            }
        }
    }
    QSet<qint64> tree{root};
    QList<ProcEntry> found;
    // Repeats until a pass adds nothing, because a child can be listed before its parent. With
    // root 10 and the entries 12 (parent 11) and 11 (parent 10), the first pass finds 11, the
    // second 12, and the third ends the loop. The root itself is not in the result.
    for (bool grew = true; grew;) {
        grew = false;
        for (const ProcEntry& entry : all) {
            if (!tree.contains(entry.pid) && tree.contains(entry.ppid)) {
                tree.insert(entry.pid);
                found.append(entry);
                grew = true;
            }
        }
    }
    return found;
}

// A zombie counts as ended: it runs no code any more and only waits for its parent to collect it.
bool running(qint64 pid) {
    const auto entry = procEntry(pid);
    return entry && !entry->zombie;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    // The 0 asks the server to create the atom if it does not exist yet. The reply is allocated by
    // xcb with malloc, hence free as the deleter.
    const auto cookie = xcb_intern_atom(c, 0, uint16_t(strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(c, cookie, nullptr), &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// What the window manager's close button does: WM_DELETE_WINDOW to each top-level window of
// `pid`. False when the process has no window yet.
bool closeWindowsOf(const QString& display, qint64 pid) {
    xcb_connection_t* c = xcb_connect(display.toLatin1().constData(), nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
    // object still has to be released.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t netWmPid = atom(c, "_NET_WM_PID");
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
    // Only direct children of the root window are looked at; a window manager that wraps windows
    // in frames of its own would hide the app's windows from this search.
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &free);
    bool sent = false;
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> property(
                xcb_get_property_reply(
                    c, xcb_get_property(c, 0, children[i], netWmPid, XCB_ATOM_CARDINAL, 0, 1),
                    nullptr),
                &free);
            // The pid property is one 32-bit value, so its length must be 4 bytes before it may be
            // read as a number.
            if (!property || xcb_get_property_value_length(property.get()) != 4 ||
                *static_cast<const uint32_t*>(xcb_get_property_value(property.get())) !=
                    uint32_t(pid)) {
                continue;
            }
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = children[i];
            event.type = protocols;
            event.data.data32[0] = deleteWindow;
            event.data.data32[1] = XCB_CURRENT_TIME;
            // With an empty event mask the server delivers the event to the client that created
            // the window, which is the app.
            xcb_send_event(c, 0, children[i], XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&event));
            sent = true;
        }
    }
    // Requests are buffered on the client side; without the flush the close messages might not
    // leave before the disconnect.
    xcb_flush(c);
    xcb_disconnect(c);
    return sent;
}

} // namespace

class TstAgentLifetimeE2e : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;
    QProcess m_service;
    QProcess m_display;
    QString m_displayName;

    bool startService() {
        const QString program = qEnvironmentVariable("OSTREL_BIN_DIR") + "/ostrel_standin";
        for (int attempt = 0; attempt < 30; ++attempt) {
            m_service.start(program, {"--port", "48620", "--data", m_data.path(), "--reset"});
            if (!m_service.waitForStarted(10000)) {
                return false;
            }
            if (m_service.waitForReadyRead(15000) &&
                m_service.readLine().startsWith("listening on http://127.0.0.1:48620")) {
                return true;
            }
            m_service.kill();
            // The same QProcess is started again in the next round, which works only once the old
            // process has ended.
            m_service.waitForFinished(5000);
            QTest::qWait(2000); // another run may still hold the port
        }
        return false;
    }

    // An X server of our own: the window gets closed the way a user closes it.
    bool startDisplay() {
        // Given -displayfd 1, Xvfb picks a free display itself and prints its number when it is
        // ready: a line "99" becomes the display name ":99".
        m_display.start("Xvfb",
                        {"-displayfd", "1", "-screen", "0", "1280x900x24", "-nolisten", "tcp"});
        if (!m_display.waitForStarted(10000) || !m_display.waitForReadyRead(20000)) {
            return false;
        }
        m_displayName = ":" + QString::fromLatin1(m_display.readLine().trimmed());
        // An empty line would leave just ":", which is no display.
        return m_displayName.size() > 1;
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase skips the test functions as well.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            QSKIP("needs the private keyring session of tools/with-keyring.sh");
        }
        QVERIFY2(startService(), "the stand-in could not listen on 127.0.0.1:48620");
        QVERIFY2(startDisplay(), "Xvfb did not start");
    }

    void cleanupTestCase() {
        m_service.terminate();
        m_service.waitForFinished(10000);
        m_display.terminate();
        m_display.waitForFinished(10000);
    }

    void nothingOutlivesTheApp_data() {
        QTest::addColumn<bool>("closeWindow");
        QTest::newRow("window closed") << true;
        QTest::newRow("app killed") << false;
    }
    void nothingOutlivesTheApp() {
        QFETCH(bool, closeWindow);

        // Signed in as the app would have left it: the session in the keyring.
        AuthApi auth(QStringLiteral("en"), kBase);
        const LoginResponse session =
            awaitTask(auth.signIn("ana.demo@ostrel.test", "Ostrel-demo1"));
        QSettings preferences(QSettings::IniFormat, QSettings::UserScope, "ostrel", "ostrel");
        auto keyring = std::make_shared<KeychainSecureStore>("ostrel");
        // Writes to the keyring directly, since the storage below would hide a missing keyring by
        // falling back to the preferences file.
        const SecureStoreResult probe = awaitTask(keyring->write("e2e.probe", "x"));
        QVERIFY2(probe.status == SecureStoreResult::Status::Ok,
                 qPrintable("keyring unavailable: " + probe.details));
        AuthStorage storage(std::make_shared<SafeSecureStorage>(keyring, &preferences));
        awaitTask(storage.save(session));

        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Forces the X11 platform, so the window opens on the private display even in a Wayland
        // session.
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", m_displayName);
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(qEnvironmentVariable("OSTREL_BIN_DIR") + "/ostrel_app");
        QVERIFY(app.waitForStarted(10000));
        const qint64 pid = app.processId();

        // The signed-in shell starts the agent.
        QList<ProcEntry> started;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Keeps the whole tree of that moment, not just the agent, so everything in it is
                // checked at the end.
                started = descendants(pid);
                return std::any_of(started.cbegin(), started.cend(), [](const ProcEntry& e) {
                    return e.cmdline.contains("agent_main.py");
                });
            },
            90000));

        if (closeWindow) {
            // Tried again until a message was sent, because the app may not have its window yet.
            QVERIFY(QTest::qWaitFor([&] { return closeWindowsOf(m_displayName, pid); }, 10000));
            QVERIFY2(app.waitForFinished(30000), "the app kept running after its window closed");
            QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        } else {
            // Must be read before the kill: once the app is dead its children get another parent
            // and can no longer be found below its pid.
            started = descendants(pid); // whatever runs at this moment
            ::kill(pid_t(pid), SIGKILL);
            QVERIFY(app.waitForFinished(10000));
        }
        for (const ProcEntry& child : started) {
            // Stopping may take a moment, so each process gets up to 20 seconds; its command line
            // is the failure message.
            QVERIFY2(QTest::qWaitFor([&] { return !running(child.pid); }, 20000),
                     child.cmdline.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TstAgentLifetimeE2e)
#include "tst_agent_lifetime_e2e.moc"
