#pragma once

// Inside of the stand-in: request/reply records, the route table and the handlers. Handlers are
// split by area over routes_*.cpp; this header is the only one that pulls in nlohmann::json.

#include "standin/src/server.h"
#include "standin/src/store.h"
#include "standin/src/tokens.h"

#include <QHostAddress>
#include <QList>
#include <QLoggingCategory>
#include <QPair>
#include <QUrlQuery>

#include <map>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcStandin)

namespace ostrel::standin {

enum class Lang { En, Es };

// Localised message by key (messages.cpp). Unknown keys come back as the key itself.
QString text(Lang lang, const char* key);

// Catalogue texts are either one string or {"en": …, "es": …}.
std::string localized(const Json& value, Lang lang);

// Thrown by handlers; the dispatcher turns it into {"statusCode", "message", "error"}.
struct ApiError {
    int status;
    QString message;
};

using Header = QPair<QByteArray, QByteArray>;

struct Request {
    QByteArray method;
    QString path; // decoded path, e.g. "/api/v1/auth/login"
    QUrlQuery query;
    QList<Header> headers;
    QByteArray body;
    QHostAddress remote;
    QString fallbackHost; // "127.0.0.1:port" when the Host header is missing or odd

    QByteArray header(const QByteArray& name) const;
    QString cookie(const QString& name) const;
    // "http://host:port" as the client reached us, for links handed back to it.
    QString origin() const;
    Lang lang() const;
    // Query values decoded as a form would be ("+" is a space).
    QStringList queryValues(const QString& key) const;
    QString queryValue(const QString& key) const { return queryValues(key).value(0); }
};

struct Reply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<Header> headers;

    static Reply json(const Json& value, int status = 200);
    static Reply html(const QString& page, int status = 200);
    void setCookie(const QString& name, const QString& value, qint64 maxAgeSec);
};

enum class Access {
    Public,
    User,        // access token: Bearer or cookie access_token
    Scope,       // scope token: cookie scope_token or Bearer
    UserOrScope, // either (log bundles of an analysis)
    Local,       // loopback callers only, no token (developer helpers)
};

struct Context {
    const Request& req;
    QStringList params;
    Lang lang;
    std::string userId;
    Json claims;

    // The request body as a JSON object; 400 when it is not one.
    Json body() const;
};

class Service {
public:
    explicit Service(Options options);

    bool open(QString* error);
    Reply handle(const Request& request);
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QDateTime now() const { return m_clock(); }
    const Options& options() const { return m_options; }

private:
    using Handler = Reply (Service::*)(Context&);
    struct Route {
        QByteArray method;
        QStringList segments; // "{}" captures one segment
        Access access;
        Handler handler;
        QString name; // pattern for logs: never carries ids, states or codes
    };

    void add(const char* method, const QString& pattern, Access access, Handler handler);
    // Registers the call under /api/v1 for users and under /api/v1/scoped-analysis for scope
    // tokens (the closed-app analysis runs).
    void addBoth(const char* method, const QString& pattern, Handler handler);
    void registerAuthRoutes();
    void registerAccountRoutes();
    void registerAnalysisRoutes();
    void registerScheduleRoutes();
    void registerSurveyRoutes();
    void registerRewardRoutes();
    void registerLogRoutes();
    void registerPageRoutes();

    void authenticate(Context& ctx, Access access);

    // auth (routes_auth.cpp)
    Reply login(Context& ctx);
    Reply verifyOtp(Context& ctx);
    Reply refresh(Context& ctx);
    Reply registerAccount(Context& ctx);
    Reply sendResetEmail(Context& ctx);
    Reply createScopedToken(Context& ctx);
    Reply refreshScopedToken(Context& ctx);
    Reply externalLoginUrl(Context& ctx);
    Reply userLogged(Context& ctx);
    // account (routes_account.cpp)
    Reply updateUser(Context& ctx);
    Reply updatePassword(Context& ctx);
    Reply deleteActiveUser(Context& ctx);
    // analysis (routes_analysis.cpp)
    Reply reportAnalysisState(Context& ctx);
    Reply listAnalysisStates(Context& ctx);
    Reply deviceAnalysis(Context& ctx);
    // schedules (routes_schedules.cpp)
    Reply listSchedules(Context& ctx);
    Reply createSchedule(Context& ctx);
    Reply deleteSchedule(Context& ctx);
    Reply pendingSchedules(Context& ctx);
    Reply markScheduleExecuted(Context& ctx);
    // surveys (routes_surveys.cpp)
    Reply listWaves(Context& ctx);
    Reply listModules(Context& ctx);
    Reply getModule(Context& ctx);
    Reply answerQuestion(Context& ctx);
    Reply completeModule(Context& ctx);
    // rewards (routes_rewards.cpp)
    Reply userGiveaways(Context& ctx);
    Reply userRedeemables(Context& ctx);
    Reply redeem(Context& ctx);
    // logs (routes_logs.cpp)
    Reply presignLog(Context& ctx);
    Reply uploadLog(Context& ctx);
    // pages and developer helpers (pages.cpp)
    Reply externalLoginPage(Context& ctx);
    Reply externalLoginConfirm(Context& ctx);
    Reply activationPage(Context& ctx);
    Reply resetPasswordPage(Context& ctx);
    Reply resetPasswordSubmit(Context& ctx);
    // Account behind a one-time link token (activation or reset), by its stored hash.
    Json* userByLinkToken(const char* field, const QString& token);
    Reply devOutbox(Context& ctx);
    Reply image(Context& ctx);

    // shared helpers (service.cpp)
    Json* userById(const std::string& id);
    Json* userByEmail(const QString& email);
    Json& currentUser(Context& ctx);
    Json publicUser(const Json& user) const;
    // 200/201 sign-in answer: tokens in the body and as cookies.
    Reply sessionReply(const Json& user, int status = 200);
    QString issueToken(const Json& user, const char* type, int lifetimeSec);
    void persist();
    void sendMail(const QString& to, const QString& subject, const QString& body);
    QString nowIso() const;
    void finalizeDueAnalyses();
    Json analysisRow(const Json& analysis) const;
    Json* analysisById(const std::string& id);
    // Password rules shared by registration, reset and change; empty when acceptable.
    QString passwordProblem(Lang lang, const QString& password) const;
    // Survey progress of one participant (routes_surveys.cpp).
    Json& progressOf(const std::string& userId);
    bool moduleCompleted(const std::string& userId, const Json& wave, const Json& module) const;
    bool waveCompleted(const std::string& userId, const Json& wave) const;
    bool questionVisible(const std::string& userId, const Json& wave, const Json& node) const;
    bool moduleExcluded(const std::string& userId, const Json& wave, const Json& module) const;
    bool moduleAccessible(const std::string& userId, const Json& wave, const Json& module) const;
    const Json* storedAnswers(const std::string& userId, const Json& question) const;
    Json* waveById(const QString& id);
    double balanceOf(const std::string& userId) const;
    QString absoluteUrl(const Context& ctx, const Json& path) const;

    Options m_options;
    std::function<QDateTime()> m_clock;
    Store m_store;
    TokenSigner m_tokens;
    std::vector<Route> m_routes;

    struct OtpChallenge {
        QByteArray codeHash;
        QDateTime expires;
        int failures = 0;
    };
    std::map<QString, OtpChallenge> m_otp; // by lower-case e-mail

    struct ExternalLogin {
        QString provider;
        QDateTime expires;
        std::string userId; // set once the participant pressed "Continue"
    };
    std::map<QString, ExternalLogin> m_external; // by state

    struct PendingUpload {
        std::string userId;
        QString deviceId;
        QString objectName;
        QByteArray sha256;
        bool bundle = false;
        QDateTime expires;
    };
    std::map<QString, PendingUpload> m_uploads; // by upload id
    std::vector<Json> m_outbox;
};

} // namespace ostrel::standin
