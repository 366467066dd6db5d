/*
 * Runs the Python agent as a child process on a free loopback port and talks to it in JSON over
 * HTTP, with a token created per service object. start() picks the port, builds the child's
 * environment, spawns it and polls its health; simultaneous callers share one Operation. m_port,
 * m_process and m_start describe the running agent, and stopping clears all three. The child's
 * output and exit arrive as Qt signals that feed scanEvent and m_lastError. An await can outlast
 * the service, so coroutines that use members afterwards hold a QPointer and check it first.
 */
#include "ostrel_app/services/python_agent_service.h"

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/core/app_environment.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroProcess>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <sys/prctl.h>

#include <nlohmann/json.hpp>

#include <coroutine>
#include <vector>

Q_LOGGING_CATEGORY(lcAgentService, "ostrel.agent")

namespace ostrel {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// m_what is encoded from the member, because the parameter has been moved from by then; m_message
// must therefore stay declared before m_what.
AgentServiceException::AgentServiceException(QString message, std::optional<int> statusCode)
    : m_message(std::move(message))
    , m_statusCode(statusCode)
    , m_what(m_message.toUtf8()) {}

namespace {

const QString kBusyMessage = QStringLiteral(
    "El agente todavía está finalizando el análisis anterior. Vuelve a intentarlo en unos "
    "segundos.");

bool isDir(const QString& path) {
    return QFileInfo(path).isDir();
}

bool isFile(const QString& path) {
    return QFileInfo(path).isFile();
}

// 32 bytes from the system generator become 64 hex characters, plain ASCII that fits both an
// environment variable and a request header.
QString newToken() {
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toHex());
}

// Listening on port 0 lets the system choose. The socket closes on return, which frees the port
// for the agent to bind.
int freeLoopbackPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        throw AgentServiceException(QStringLiteral("No free loopback port: ") +
                                    server.errorString());
    }
    return server.serverPort();
}

// An interpreter given as a bare name is looked up on PATH; QProcess would otherwise wait its
// whole start time-out for a program that does not exist.
bool programExists(const QString& program, const QProcessEnvironment& env) {
    if (program.contains(QLatin1Char('/'))) {
        return QFileInfo(program).isExecutable();
    }
    // env is the child's environment, so a shipped bin directory merged into its PATH is searched
    // too.
    const QStringList dirs =
        env.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return !QStandardPaths::findExecutable(program, dirs).isEmpty();
}

// Honours the charset of the Content-Type, quoted or not: 'text/plain; charset="iso-8859-1"'
// decodes as iso-8859-1. A missing or unknown charset falls back to UTF-8.
QString decodeBody(const QByteArray& body, const QString& contentType) {
    static const QRegularExpression charsetPattern(QStringLiteral("charset\\s*=\\s*\"?([^\";]+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    const auto match = charsetPattern.match(contentType);
    if (match.hasMatch()) {
        QStringDecoder decoder(match.captured(1).trimmed().toLatin1().constData());
        if (decoder.isValid()) {
            return decoder.decode(body);
        }
    }
    return QString::fromUtf8(body);
}

// Strings come out without quotes, other values as compact JSON. The replace handler keeps dump()
// from throwing on bytes that are not valid UTF-8.
QString textOf(const Json& value) {
    return value.is_string()
               ? QString::fromStdString(value.get<std::string>())
               : QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Finds the most readable reason in an error body: {"message":"busy"} gives "busy", "message" wins
// over "error", and anything else is returned as trimmed text. A blank body gives none. Parsing
// with exceptions off lets plain text pass through as a discarded value.
std::optional<QString> failureDetail(const QString& text) {
    const Json parsed = Json::parse(text.toStdString(), nullptr, false);
    if (parsed.is_object()) {
        for (const char* key : {"message", "error"}) {
            if (const auto it = parsed.find(key); it != parsed.end()) {
                return textOf(*it);
            }
        }
    }
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

bool given(const std::optional<QString>& value) {
    return value && !value->isEmpty();
}

} // namespace

namespace agent_launch {

// The override counts only when it names an existing directory, and is returned as written;
// otherwise the application directory is used with symlinks resolved.
std::optional<QString> resourcesDirectory(const QProcessEnvironment& env,
                                          const QString& applicationDir) {
    const QString override = env.value(QStringLiteral("OSTREL_APP_RESOURCES"));
    if (!override.trimmed().isEmpty() && isDir(override)) {
        return override;
    }
    const QString resolved = QFileInfo(applicationDir).canonicalFilePath();
    if (!resolved.isEmpty() && isDir(resolved)) {
        return resolved;
    }
    return std::nullopt;
}

// None means no Python is shipped, in which case interpreter() and environment() leave the
// system's Python setup alone.
std::optional<QString> pythonRoot(const std::optional<QString>& resources) {
    if (!resources) {
        return std::nullopt;
    }
    const QString root = QDir(*resources).filePath(QStringLiteral("ostrel_python"));
    if (!isDir(root)) {
        return std::nullopt;
    }
    return root;
}

// An explicit OSTREL_PYTHON is returned without a check, then a shipped interpreter is tried, then
// the bare name. launch() verifies the result with programExists().
QString interpreter(const QProcessEnvironment& env, const std::optional<QString>& resources) {
    const QString override = env.value(QStringLiteral("OSTREL_PYTHON"));
    if (!override.trimmed().isEmpty()) {
        return override;
    }
    if (const auto root = pythonRoot(resources)) {
        const QDir dir(*root);
        for (const char* candidate : {"bin/python3", "bin/python", "python.exe"}) {
            const QString path = dir.filePath(QString::fromLatin1(candidate));
            if (isFile(path)) {
                return path;
            }
        }
    }
    return QStringLiteral("python3");
}

QString scriptPath(const std::optional<QString>& resources, const QString& currentDir) {
    if (resources) {
        const QString shipped =
            QDir(*resources).filePath(QStringLiteral("ostrel_agents/agent_main.py"));
        if (isFile(shipped)) {
            return shipped;
        }
    }
    const QDir cwd(currentDir);
    for (const char* candidate : {"agents/agent_main.py", "apps/main/agents/agent_main.py"}) {
        const QString path = cwd.absoluteFilePath(QString::fromLatin1(candidate));
        if (isFile(path)) {
            return path;
        }
    }
    // Nothing was found, but a path is returned anyway so that launch() can name it in its error.
    return cwd.absoluteFilePath(QStringLiteral("agents/agent_main.py"));
}

// Puts first in front and drops its later repeats and blank entries: "/r/lib" with
// "/usr/lib::/r/lib" gives "/r/lib:/usr/lib". Blanks must go because the loader and shells read an
// empty entry as the current directory. Other duplicates are kept.
QString mergePathList(const QString& first, const QString& existing) {
    QStringList entries{first};
    for (const QString& raw : existing.split(QLatin1Char(':'))) {
        const QString entry = raw.trimmed();
        if (!entry.isEmpty() && entry != first) {
            entries.append(entry);
        }
    }
    return entries.join(QLatin1Char(':'));
}

// Returns a changed copy of base. Variables for shipped parts are set only when the part exists on
// disk, so the agent is not pointed at a missing path.
QProcessEnvironment environment(const QProcessEnvironment& base,
                                const std::optional<QString>& resources, const QString& apiBaseUrl,
                                const QString& token) {
    QProcessEnvironment env = base;
    // Without resources the token is the only addition; the API base URL is not passed either.
    if (!resources) {
        env.insert(QStringLiteral("OSTREL_AGENT_TOKEN"), token);
        return env;
    }
    const QDir dir(*resources);
    env.insert(QStringLiteral("OSTREL_APP_RESOURCES"), *resources);
    const QString libraryKey = QStringLiteral("LD_LIBRARY_PATH");
    std::optional<QString> libraries;
    if (base.contains(libraryKey)) {
        libraries = base.value(libraryKey);
    }
    // Each call puts its directory in front of what was merged before, so the ostrel_clamav
    // libraries end up ahead of the Python ones, and both ahead of the inherited list.
    const auto mergeLibraries = [&libraries](const QString& first) {
        libraries = mergePathList(first, libraries.value_or(QString()));
    };
    if (const auto root = pythonRoot(resources)) {
        // PYTHONHOME makes the interpreter take its standard library from the shipped tree, and
        // PYTHONNOUSERSITE keeps packages from the user's own site directory out of it.
        env.insert(QStringLiteral("PYTHONHOME"), *root);
        env.insert(QStringLiteral("PYTHONNOUSERSITE"), QStringLiteral("1"));
        const QString bin = QDir(*root).filePath(QStringLiteral("bin"));
        if (isDir(bin)) {
            env.insert(QStringLiteral("PATH"),
                       mergePathList(bin, base.value(QStringLiteral("PATH"))));
        }
        const QString lib = QDir(*root).filePath(QStringLiteral("lib"));
        if (isDir(lib)) {
            mergeLibraries(lib);
        }
    }
    const QString clamav = dir.filePath(QStringLiteral("ostrel_clamav"));
    if (isDir(clamav)) {
        const QDir clamDir(clamav);
        env.insert(QStringLiteral("OSTREL_CLAMAV_ROOT"), clamav);
        if (const QString scanner = clamDir.filePath(QStringLiteral("bin/clamscan"));
            isFile(scanner)) {
            env.insert(QStringLiteral("OSTREL_CLAMSCAN_PATH"), scanner);
        }
        if (const QString database = clamDir.filePath(QStringLiteral("database"));
            isDir(database)) {
            env.insert(QStringLiteral("OSTREL_CLAMAV_DATABASE"), database);
        }
        // The user's rules directory is considered only inside this branch, so it is not announced
        // when ostrel_clamav is absent.
        const QString home = base.value(QStringLiteral("HOME"));
        if (!home.isEmpty()) {
            const QString rules = QDir(home).filePath(QStringLiteral(".ostrel/yara_rules"));
            if (isDir(rules)) {
                env.insert(QStringLiteral("OSTREL_YARA_RULES_PATH"), rules);
            }
        }
        if (const QString lib = clamDir.filePath(QStringLiteral("lib")); isDir(lib)) {
            mergeLibraries(lib);
        }
    }
    // Written once, after all merges. With nothing merged and nothing inherited the variable stays
    // unset.
    if (libraries && !libraries->trimmed().isEmpty()) {
        env.insert(libraryKey, *libraries);
    }
    env.insert(QStringLiteral("OSTREL_API_BASE_URL"), apiBaseUrl);
    env.insert(QStringLiteral("OSTREL_AGENT_TOKEN"), token);
    return env;
}

} // namespace agent_launch

// A shared pending operation: the first caller runs it, later callers wait for its outcome.
struct PythonAgentService::Operation {
    bool done = false;
    // Null after success; otherwise the exception that each waiter gets rethrown.
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    // done and error are set before any waiter runs, so a coroutine that awaits between this call
    // and the queued resumes passes straight through. Emptying the list first means each handle is
    // resumed once. There is no locking: operations are meant for a single thread.
    void settle(std::exception_ptr failure) {
        done = true;
        error = std::move(failure);
        // Resumed from the event loop, not from inside the coroutine that settles.
        for (auto waiter : std::exchange(waiters, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }
};

namespace {
// Holds a share of the operation, which therefore outlives m_start being cleared and even the
// service itself while somebody still waits. An operation that is already done does not suspend
// the caller.
struct OperationAwaiter {
    std::shared_ptr<PythonAgentService::Operation> op;
    bool await_ready() const noexcept { return op->done; }
    void await_suspend(std::coroutine_handle<> awaiting) { op->waiters.push_back(awaiting); }
    void await_resume() const {
        if (op->error) {
            std::rethrow_exception(op->error);
        }
    }
};
} // namespace

struct PythonAgentService::Process {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    // One stateful decoder per stream, so a character split between two reads is joined: "ñ"
    // arriving as C3 and then B1 still decodes. A shared decoder would mix the halves of both
    // streams.
    QStringDecoder stdoutDecoder{QStringDecoder::Utf8};
    QStringDecoder stderrDecoder{QStringDecoder::Utf8};
};

PythonAgentService::PythonAgentService(PythonAgentServiceOptions options, QObject* parent)
    : AgentService(parent)
    , m_options(std::move(options))
    , m_token(newToken())
    , m_network(std::make_unique<QNetworkAccessManager>()) {
    // Empty options stand for the app's own values, filled in here once so later code can use them
    // without checking.
    if (m_options.apiBaseUrl.isEmpty()) {
        m_options.apiBaseUrl = AppEnvironment::apiBaseUrl();
    }
    if (m_options.environment.isEmpty()) {
        m_options.environment = QProcessEnvironment::systemEnvironment();
    }
    if (m_options.applicationDir.isEmpty()) {
        m_options.applicationDir = QCoreApplication::applicationDirPath();
    }
    if (m_options.currentDir.isEmpty()) {
        m_options.currentDir = QDir::currentPath();
    }
    // A stop still waiting for the loop when it ends would never finish: the agent goes here.
    if (auto* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { terminateNow(); });
    }
}

// Signals are disconnected first; otherwise finished, raised while waiting below, would call
// onExit() on an object being destroyed. There is no polite stop here: the child is killed and the
// thread blocks for up to a second.
PythonAgentService::~PythonAgentService() {
    if (m_process) {
        m_process->process->disconnect(this);
        m_process->process->kill();
        m_process->process->waitForFinished(1000);
    }
}

// Looks at m_disposed only, not m_disposing, because the stop() inside dispose() still has to send
// its shutdown request through request(). start() checks m_disposing itself.
void PythonAgentService::ensureUsable() const {
    if (m_disposed) {
        throw AgentServiceException(QStringLiteral("Agent service is disposed"));
    }
}

// The first caller creates the operation and later ones join it. After a success it stays in
// m_start, so further calls return at once until the agent exits or is stopped.
QCoro::Task<> PythonAgentService::start() {
    ensureUsable();
    if (m_disposing) {
        throw AgentServiceException(QStringLiteral("Agent service is disposed"));
    }
    // A local copy: a start that fails before its first await clears m_start at once.
    std::shared_ptr<Operation> op = m_start;
    if (!op) {
        op = std::make_shared<Operation>();
        m_start = op;
        auto running = runStart(op); // runs on by itself; callers wait on the operation
        Q_UNUSED(running);
    }
    OperationAwaiter wait{op};
    co_await wait;
}

// Carries the outcome of launch() to everyone waiting. It must reach settle() on each path, even
// when the service is gone, or the waiters would stay suspended for good.
QCoro::Task<> PythonAgentService::runStart(std::shared_ptr<Operation> op) {
    QPointer<PythonAgentService> self(this);
    std::exception_ptr failure;
    try {
        co_await launch();
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed start is forgotten so the next call tries again. The comparison protects a newer
    // operation, set after a stop() cleared this one during the launch.
    if (failure && self && m_start == op) {
        m_start.reset();
    }
    op->settle(failure);
}

// Checks what can be checked before spawning, so a missing script or interpreter gives a precise
// error instead of a health time-out.
QCoro::Task<> PythonAgentService::launch() {
    QPointer<PythonAgentService> self(this);
    // Set before the probe because requests are addressed through m_port.
    m_port = freeLoopbackPort();
    if (m_port > 0 && co_await isHealthy()) {
        co_return; // an agent already answers on that port
    }
    if (!self) {
        co_return;
    }
    const auto resources =
        agent_launch::resourcesDirectory(m_options.environment, m_options.applicationDir);
    const QString script = agent_launch::scriptPath(resources, m_options.currentDir);
    if (!isFile(script)) {
        throw AgentServiceException(QStringLiteral("Agent script not found at ") + script);
    }
    const QString program = agent_launch::interpreter(m_options.environment, resources);
    // Built before the interpreter check, which must search the same PATH the child will get.
    QProcessEnvironment env =
        agent_launch::environment(m_options.environment, resources, m_options.apiBaseUrl, m_token);
    // Our end of its stdin stays open while we live: when it closes (we died without stopping
    // it) the agent stops by itself.
    env.insert(QStringLiteral("OSTREL_AGENT_EXIT_ON_STDIN_EOF"), QStringLiteral("1"));
    if (!programExists(program, env)) {
        throw AgentServiceException(QStringLiteral("Agent interpreter not found: ") + program);
    }

    auto launched = std::make_unique<Process>();
    Process* handle = launched.get();
    QProcess* process = handle->process.get();
    process->setProgram(program);
    // The script is given by bare name, which works because the working directory below is the
    // script's own.
    process->setArguments(
        {QStringLiteral("agent_main.py"), QStringLiteral("--port"), QString::number(m_port)});
    process->setWorkingDirectory(QFileInfo(script).absolutePath());
    process->setProcessEnvironment(env);
    // The agent ends with the app even when the app cannot stop it: after a crash, or when
    // the app's event loop is gone before the asynchronous stop finished.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The handlers capture the raw handle. That holds only because the process is disconnected
    // from this object before its Process is freed; keep that order wherever m_process is given
    // up.
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, handle] { onOutput(handle, false); });
    connect(process, &QProcess::readyReadStandardError, this,
            [this, handle] { onOutput(handle, true); });
    connect(process, &QProcess::finished, this,
            [this, handle](int exitCode, QProcess::ExitStatus) { onExit(handle, exitCode); });
    // A process left from an earlier start must not report its exit into the state of the new one.
    if (m_process) {
        m_process->process->disconnect(this);
    }
    // Stored before waiting, since waitForHealth() takes a different m_process as the sign that
    // this agent is gone.
    m_process = std::move(launched);
    qCInfo(lcAgentService) << "starting agent on port" << m_port;
    // Returns without waiting. A program that cannot be executed raises no finished signal, so
    // that case ends at the health deadline.
    process->start();
    co_await waitForHealth(handle);
}

// Any error counts as not healthy, since refused connections are normal while the agent is still
// booting.
QCoro::Task<bool> PythonAgentService::isHealthy() {
    try {
        const AgentHealth health = co_await getHealth();
        co_return health.status != AgentRunStatus::unavailable;
    } catch (...) {
        co_return false;
    }
}

// Probes before looking at the deadline, so there is at least one attempt even with a wait of
// zero. launched is only compared, never dereferenced, because onExit() may have given the process
// up for deletion meanwhile. Ends by throwing, with m_lastError as the reason when there is one.
QCoro::Task<> PythonAgentService::waitForHealth(const Process* launched) {
    QPointer<PythonAgentService> self(this);
    const QDeadlineTimer deadline(m_options.healthWait);
    for (;;) {
        // A single probe can take up to 5 seconds, so the loop may run past the deadline by about
        // that much.
        if (co_await isHealthy()) {
            co_return;
        }
        if (!self) {
            throw AgentServiceException(QStringLiteral("Agent service is disposed"));
        }
        // Once the process is gone, waiting longer cannot help.
        if (deadline.hasExpired() || m_process.get() != launched) {
            break;
        }
        co_await QCoro::sleepFor(m_options.healthPoll);
        if (!self) {
            throw AgentServiceException(QStringLiteral("Agent service is disposed"));
        }
    }
    if (m_lastError) {
        throw AgentServiceException(QStringLiteral("Agent did not pass healthcheck: ") +
                                    *m_lastError);
    }
    throw AgentServiceException(QStringLiteral("Agent did not pass healthcheck in time"));
}

// Emits one event per chunk read, which can hold several lines; chunks of pure whitespace are
// dropped. Text on stderr also becomes m_lastError, the reason reported when a start fails.
void PythonAgentService::onOutput(Process* handle, bool isError) {
    QProcess* process = handle->process.get();
    const QString chunk = isError ? handle->stderrDecoder.decode(process->readAllStandardError())
                                  : handle->stdoutDecoder.decode(process->readAllStandardOutput());
    const QString text = chunk.trimmed();
    if (text.isEmpty()) {
        return;
    }
    if (isError) {
        m_lastError = text;
    }
    emit scanEvent(ScanEvent{QDateTime::currentDateTime(), text});
}

void PythonAgentService::onExit(Process* handle, int exitCode) {
    // Drains both streams first so the last lines are still emitted, and so that a non-zero exit
    // code, set afterwards, is what m_lastError ends up holding.
    onOutput(handle, false);
    onOutput(handle, true);
    if (exitCode != 0) {
        m_lastError = QStringLiteral("Agent exited with code %1").arg(exitCode);
    }
    qCInfo(lcAgentService) << "agent exited with code" << exitCode;
    // Only the current process may clear the shared state. Clearing m_start lets the next start()
    // launch a new agent, while waiters of a running start keep their own share of the operation.
    if (m_process.get() == handle) {
        handle->process->disconnect(this);
        // Deleted from the event loop: this runs inside the process's own signal.
        QTimer::singleShot(0, [gone = m_process.release()] { delete gone; });
        m_start.reset();
    }
}

// Callers depend on which error is thrown. An answer outside 2xx gives AgentServiceException with
// the status code, which is how runAnalysis() recognises a busy agent; time-outs, missing answers
// and malformed JSON give NetworkException. Valid JSON that is not an object gives
// AgentServiceException without a code. Callers make sure m_port is set.
QCoro::Task<Json> PythonAgentService::request(QByteArray method, QString path,
                                              std::optional<Json> body,
                                              std::chrono::milliseconds timeout) {
    ensureUsable();
    const QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    QNetworkRequest req(url);
    req.setRawHeader("X-Agent-Token", m_token.toLatin1());
    QByteArray payload;
    if (body) {
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        payload = QByteArray::fromStdString(body->dump());
    }
    // The deleter covers each way out, exceptions included, and leaves deletion to the event loop
    // because this coroutine may be resumed from within one of the reply's own signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        m_network->sendCustomRequest(req, method, payload),
        [](QNetworkReply* r) { r->deleteLater(); });
    const bool finished = co_await qCoro(reply.get()).waitForFinished(timeout);
    if (!finished) {
        reply->abort();
        throw NetworkException(url.toString(), QStringLiteral("timeout"));
    }
    // No status means no HTTP answer at all, such as a refused connection. The reply's error is
    // not tested instead because Qt sets it for 4xx and 5xx answers too, and their bodies are
    // needed below.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw NetworkException(url.toString(), reply->errorString());
    }
    const int code = status.toInt();
    const QString text =
        decodeBody(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toString());
    // A 409 with {"message":"busy"} becomes "Agent request failed with HTTP 409: busy".
    if (code < 200 || code > 299) {
        QString message = QStringLiteral("Agent request failed with HTTP %1").arg(code);
        if (const auto detail = failureDetail(text)) {
            message += QStringLiteral(": ") + *detail;
        }
        throw AgentServiceException(message, code);
    }
    // Parsing without exceptions turns bad input, an empty body included, into a discarded value
    // that is checked next.
    Json parsed = Json::parse(text.toStdString(), nullptr, false);
    if (parsed.is_discarded()) {
        throw NetworkException(url.toString(), QStringLiteral("malformed JSON in the answer"));
    }
    if (!parsed.is_object()) {
        throw AgentServiceException(QStringLiteral("Agent returned invalid JSON"));
    }
    co_return parsed;
}

QCoro::Task<AgentHealth> PythonAgentService::ensureStarted() {
    co_await start();
    co_return co_await getHealth();
}

// An agent that was not started is an ordinary answer here, but request errors pass through to the
// caller.
QCoro::Task<AgentHealth> PythonAgentService::getHealth() {
    if (m_port <= 0) {
        co_return AgentHealth::unavailable(QStringLiteral("Agent is not started"));
    }
    const Json answer = co_await request("GET", QStringLiteral("/health"), std::nullopt, 5s);
    co_return AgentHealth::fromJson(answer);
}

// Does not start the agent. Not being started and answering with an error status both give the
// default status.
QCoro::Task<BundleStatus> PythonAgentService::getBundleStatus() {
    if (m_port <= 0) {
        co_return BundleStatus{};
    }
    std::optional<Json> answer;
    try {
        answer = co_await request("GET", QStringLiteral("/bundle/status"), std::nullopt, 5s);
    } catch (const AgentServiceException&) {
        answer.reset();
    }
    if (!answer) {
        co_return BundleStatus{};
    }
    co_return BundleStatus::fromJson(*answer);
}

// Starts the agent when needed, unlike getHealth() and getBundleStatus(), so the first call can
// take as long as a launch.
QCoro::Task<AgentDeviceInfo> PythonAgentService::getAgentDeviceInfo() {
    co_await start();
    const Json answer = co_await request("GET", QStringLiteral("/device/info"), std::nullopt, 5s);
    co_return AgentDeviceInfo::fromJson(answer);
}

QCoro::Task<AgentNetworkInfo> PythonAgentService::getNetworkInfo() {
    co_await start();
    const Json answer = co_await request("GET", QStringLiteral("/network/info"), std::nullopt, 5s);
    co_return AgentNetworkInfo::fromJson(answer);
}

// True only when the agent answers "cancelled" with a JSON true; a missing key or another type,
// such as "yes", counts as false. With no agent started there is nothing to cancel.
QCoro::Task<bool> PythonAgentService::cancelScan() {
    if (m_port <= 0) {
        co_return false;
    }
    const Json answer =
        co_await request("POST", QStringLiteral("/scan/cancel"), Json::object(), 5s);
    const auto it = answer.find("cancelled");
    co_return it != answer.end() && it->is_boolean() && it->get<bool>();
}

// finalizing counts as busy as well as scanning, since the agent is not free until both are over.
// When busyWait runs out it throws with status 409, the same code the agent uses for busy. Errors
// from getHealth() end the wait early.
QCoro::Task<> PythonAgentService::waitUntilNotScanning() {
    QPointer<PythonAgentService> self(this);
    const QDeadlineTimer deadline(m_options.busyWait);
    while (!deadline.hasExpired()) {
        const AgentHealth health = co_await getHealth();
        if (health.status != AgentRunStatus::scanning &&
            health.status != AgentRunStatus::finalizing) {
            co_return;
        }
        co_await QCoro::sleepFor(m_options.busyPoll);
        if (!self) {
            throw AgentServiceException(QStringLiteral("Agent service is disposed"));
        }
    }
    throw AgentServiceException(kBusyMessage, 409);
}

// Starts the agent if needed, posts the analysis and waits for its result. If the agent is busy
// with an earlier one, that is cancelled and the post repeated once; a second 409 goes to the
// caller.
QCoro::Task<AgentAnalysisResult> PythonAgentService::runAnalysis(AgentAnalysisCall call) {
    QPointer<PythonAgentService> self(this);
    co_await start();
    if (!self) {
        throw AgentServiceException(QStringLiteral("Agent service is disposed"));
    }
    // The call's own URL wins over the configured one, and the same choice serves the analysis and
    // the log upload.
    const QString apiBaseUrl = call.apiBaseUrl.value_or(m_options.apiBaseUrl);
    Json body = Json::object();
    body["scan"] = call.request.toJson();
    if (!call.analysisId.isEmpty()) {
        body["analysis_id"] = call.analysisId.toStdString();
    }
    // Absent and empty values are both left out of the body instead of being sent as empty
    // strings.
    const auto add = [&body](const char* key, const std::optional<QString>& value) {
        if (given(value)) {
            body[key] = value->toStdString();
        }
    };
    add("user_id", call.userId);
    add("device_id", call.deviceId);
    body["include_app_inventory"] = true;
    add("access_token", call.accessToken);
    add("scope_token", call.scopeToken);
    add("traceparent", call.traceparent);
    body["api_base_url"] = apiBaseUrl.toStdString();

    std::optional<Json> answer;
    bool busy = false;
    try {
        // The request stays open for the whole analysis, hence the limit of 2700 seconds, which is
        // 45 minutes.
        answer = co_await request("POST", QStringLiteral("/analysis"), body, 2700s);
    } catch (const AgentServiceException& e) {
        if (e.statusCode() != 409) {
            throw;
        }
        // Only a flag is set here because co_await is not allowed inside a catch handler; the
        // retry follows below.
        busy = true;
    }
    if (busy) {
        qCInfo(lcAgentService) << "agent busy with an earlier analysis; cancelling it";
        // The answer is ignored: whether or not the cancel was accepted, the wait below decides if
        // the agent is free.
        co_await cancelScan();
        co_await waitUntilNotScanning();
        answer = co_await request("POST", QStringLiteral("/analysis"), body, 2700s);
    }
    // The analysis can outlast the service, and the upload below uses its members.
    if (!self) {
        throw AgentServiceException(QStringLiteral("Agent service is disposed"));
    }
    AgentLogUploadRequest upload{call.accessToken, apiBaseUrl, call.deviceId, call.scopeToken};
    // Not awaited, so neither a slow nor a failed upload holds back the result.
    startLogUpload(std::move(upload));
    co_return AgentAnalysisResult::fromJson(*answer);
}

// One upload at a time: a request made during a running one is dropped, not queued.
void PythonAgentService::startLogUpload(AgentLogUploadRequest upload) {
    if (!m_options.logUploader || m_logUpload) {
        return; // nothing to call, or one already in flight
    }
    auto op = std::make_shared<Operation>();
    // Set before the run begins. An uploader that finishes without suspending clears it right
    // away; setting it afterwards would leave a finished operation here and block later uploads.
    m_logUpload = op;
    // Takes everything as parameters and captures nothing: parameters are moved into the coroutine
    // frame, while captures would live in this lambda object, which is gone once the function
    // returns.
    auto run = [](QPointer<PythonAgentService> self, AgentLogUploader uploader,
                  AgentLogUploadRequest request, std::shared_ptr<Operation> op) -> QCoro::Task<> {
        try {
            co_await uploader(std::move(request));
        } catch (...) {
            qCWarning(lcAgentService) << "log upload failed";
        }
        if (self && self->m_logUpload == op) {
            self->m_logUpload.reset();
        }
        op->settle(nullptr);
    };
    auto running =
        run(QPointer<PythonAgentService>(this), m_options.logUploader, std::move(upload), op);
    Q_UNUSED(running);
}

// Escalates in steps: a shutdown request with 1 second, then terminate with 3, then kill with 1,
// so about 5 seconds at worst.
QCoro::Task<> PythonAgentService::stop() {
    QPointer<PythonAgentService> self(this);
    if (m_port > 0 && !m_disposed) {
        try {
            co_await request("POST", QStringLiteral("/shutdown"), Json::object(), 1s);
        } catch (...) {
            // the process is terminated anyway
        }
        if (!self) {
            co_return;
        }
    }
    // The state is taken out before the waits below, so a start() made meanwhile launches a fresh
    // agent and does not touch this one. From here on the coroutine owns the process and needs no
    // further check that the service still exists.
    std::unique_ptr<Process> process = std::move(m_process);
    m_start.reset();
    m_port = 0;
    if (process) {
        // An exit that was asked for must not run onExit(), whose handle is no longer in
        // m_process.
        process->process->disconnect(this);
        if (process->process->state() != QProcess::NotRunning) {
            process->process->terminate();
            const bool ended = co_await qCoro(process->process.get()).waitForFinished(3s);
            if (!ended) {
                process->process->kill();
                co_await qCoro(process->process.get()).waitForFinished(1s);
            }
        }
    }
}

// The blocking counterpart of stop() for when the event loop is ending and nothing can be awaited.
// It sends no shutdown request, gives the agent the grace period after terminate, then kills it
// and waits up to a second more.
void PythonAgentService::terminateNow(std::chrono::milliseconds grace) {
    std::unique_ptr<Process> process = std::move(m_process);
    m_start.reset();
    m_port = 0;
    if (!process) {
        return;
    }
    process->process->disconnect(this);
    if (process->process->state() != QProcess::NotRunning) {
        process->process->terminate();
        if (!process->process->waitForFinished(int(grace.count()))) {
            process->process->kill();
            process->process->waitForFinished(1000);
        }
    }
}

// Repeated calls do nothing; one made while the first is still stopping returns at once without
// waiting for it.
QCoro::Task<> PythonAgentService::dispose() {
    if (m_disposed || m_disposing) {
        co_return;
    }
    // No start from here on: one during the stop below would launch an agent nobody ends.
    m_disposing = true;
    QPointer<PythonAgentService> self(this);
    co_await stop();
    if (!self) {
        co_return;
    }
    // Set only after stop(), which skips its shutdown request once m_disposed is true. From here
    // ensureUsable() refuses new requests, so the network manager can go.
    m_disposed = true;
    m_network.reset();
    // Removes all receivers of scanEvent, so no listener hears from a disposed service.
    disconnect(this, &PythonAgentService::scanEvent, nullptr, nullptr);
}

} // namespace ostrel
