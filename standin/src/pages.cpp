// Pages a participant opens in the browser (external sign-in, account activation, password
// reset), the demo images, and the local-only outbox of the e-mails the service "sent".

#include "standin/src/service.h"

#include <QFile>
#include <QRegularExpression>

namespace ostrel::standin {

namespace {

// Serves small HTML pages opened by link, plus SVG images and a JSON view of sent mail. Each
// participant flow starts from a secret in the request: external sign-in looks its state up in
// m_external, while activation and password reset find a user whose stored token hash matches. The
// GET handlers for sign-in and reset just show a form, and the matching POST handlers repeat the
// lookup before changing anything. Changes to users are followed by persist(), and activation and
// reset erase their token hash so a link works once.
QString providerLabel(const QString& provider) {
    if (provider == QLatin1String("google")) {
        return QStringLiteral("Google");
    }
    if (provider == QLatin1String("microsoft")) {
        return QStringLiteral("Microsoft");
    }
    return QStringLiteral("Apple");
}

// Escapes the title but inserts content as it is, so callers must escape each text they put into
// it. The three values go in through one arg() call, which replaces all markers in a single pass:
// a "%1" inside the content stays literal, where chained arg() calls would substitute into it.
QString page(Lang lang, const QString& title, const QString& content) {
    return QStringLiteral(
               "<!doctype html><html lang=\"%1\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<title>%2</title><style>"
               "body{font-family:sans-serif;background:#f3f6fb;margin:0;display:flex;"
               "justify-content:center;padding-top:10vh}"
               "main{background:#fff;border-radius:12px;padding:32px;max-width:420px;"
               "box-shadow:0 4px 18px rgba(0,0,0,.08)}"
               "button{font-size:16px;padding:10px 18px;border-radius:8px;border:0;"
               "background:#2949A0;color:#fff;cursor:pointer;width:100%}"
               "input{font-size:16px;padding:8px;width:100%;box-sizing:border-box;margin:6px 0 "
               "14px}"
               ".error{color:#B81E1E}</style></head><body><main><h1>%2</h1>%3</main></body></html>")
        .arg(lang == Lang::En ? QStringLiteral("en") : QStringLiteral("es"), title.toHtmlEscaped(),
             content);
}

// Browsers send a space in a form as '+', which QUrlQuery leaves alone, so it is replaced before
// parsing. A typed plus arrives as %2B and is unaffected: "a b+c" is sent as "a+b%2Bc", becomes "a
// b%2Bc" here and decodes to "a b+c". Replacing after decoding would turn real pluses into spaces.
QUrlQuery formOf(const Request& req) {
    QByteArray raw = req.body;
    raw.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(raw));
}

} // namespace

// The page routes are public because a browser following a link carries no session; the state or
// token in the request identifies the flow instead. Each form is shown and submitted on the same
// path, which the forms rely on: they have no action attribute, so the browser posts back to the
// address it has open.
void Service::registerPageRoutes() {
    add("GET", "/standin/external-login", Access::Public, &Service::externalLoginPage);
    add("POST", "/standin/external-login", Access::Public, &Service::externalLoginConfirm);
    add("GET", "/standin/activate", Access::Public, &Service::activationPage);
    add("GET", "/standin/reset-password", Access::Public, &Service::resetPasswordPage);
    add("POST", "/standin/reset-password", Access::Public, &Service::resetPasswordSubmit);
    add("GET", "/standin/images/{name}", Access::Public, &Service::image);
    add("GET", "/dev/outbox", Access::Local, &Service::devOutbox);
}

// Finds a user by the hash of a link token, since the store holds the hash and not the token.
// field selects the kind of link, so an activation token cannot match a reset. The result is null
// when nothing matches; otherwise it points into the users array and must not be used after users
// are added or removed.
Json* Service::userByLinkToken(const char* field, const QString& token) {
    if (token.isEmpty()) {
        return nullptr;
    }
    const std::string hash = sha256Hex(token.toLatin1()).toStdString();
    for (Json& user : m_store.state()["users"]) {
        if (user.value(field, "") == hash) {
            return &user;
        }
    }
    return nullptr;
}

Reply Service::externalLoginPage(Context& ctx) {
    const QString state = ctx.req.queryValue(QStringLiteral("state"));
    const auto found = m_external.find(state);
    // An unknown state and an expired one get the same page. The comparison includes equality, so
    // an entry is already expired at its exact expiry time.
    if (found == m_external.end() || found->second.expires <= now()) {
        return Reply::html(page(ctx.lang, text(ctx.lang, "page.external_title"),
                                QStringLiteral("<p class=\"error\">%1</p>")
                                    .arg(text(ctx.lang, "page.link_expired").toHtmlEscaped())),
                           404);
    }
    const QString label = providerLabel(found->second.provider);
    return Reply::html(
        page(ctx.lang, text(ctx.lang, "page.external_title"),
             QStringLiteral("<p>%1</p><form method=\"post\">"
                            "<input type=\"hidden\" name=\"state\" value=\"%2\">"
                            "<button id=\"continue\" type=\"submit\">%3</button>"
                            "</form>")
                 .arg(text(ctx.lang, "page.external_intro").toHtmlEscaped(), state.toHtmlEscaped(),
                      text(ctx.lang, "page.external_continue").arg(label).toHtmlEscaped())));
}

Reply Service::externalLoginConfirm(Context& ctx) {
    // The state comes from the form's hidden field and is looked up again, because the entry may
    // have expired since the page was shown.
    const QString state = formOf(ctx.req).queryItemValue(QStringLiteral("state"));
    const auto found = m_external.find(state);
    if (found == m_external.end() || found->second.expires <= now()) {
        return Reply::html(page(ctx.lang, text(ctx.lang, "page.external_title"),
                                QStringLiteral("<p class=\"error\">%1</p>")
                                    .arg(text(ctx.lang, "page.link_expired").toHtmlEscaped())),
                           404);
    }
    const QString provider = found->second.provider;
    // One demo participant per provider, created the first time someone continues with it.
    const QString email = QStringLiteral("%1.participant@demo.ostrel.test").arg(provider);
    Json* user = userByEmail(email);
    if (!user) {
        // The account is created verified, so it needs no activation link, and without a
        // passwordHash, which is what makes updatePassword refuse it. For "google" the id becomes
        // "u-ext-google".
        m_store.state()["users"].push_back({{"id", sstr(QStringLiteral("u-ext-") + provider)},
                                            {"name", sstr(providerLabel(provider) + " Demo")},
                                            {"surname", ""},
                                            {"email", sstr(email)},
                                            {"enabled2FA", false},
                                            {"hasFinishedSurvey", false},
                                            {"language", ctx.lang == Lang::En ? "en" : "es"},
                                            {"verified", true},
                                            {"externalProvider", sstr(provider)},
                                            {"createdAt", sstr(nowIso())}});
        // Taken after push_back because adding an element may move the whole array; back() is the
        // record just stored.
        user = &m_store.state()["users"].back();
        persist();
    }
    // Ties the pending sign-in to the participant. The entry stays in m_external, so confirming
    // again before it expires finds the same user and sets the same id.
    found->second.userId = user->value("id", "");
    return Reply::html(page(ctx.lang, text(ctx.lang, "page.external_title"),
                            QStringLiteral("<p id=\"done\">%1</p>")
                                .arg(text(ctx.lang, "page.external_done").toHtmlEscaped())));
}

Reply Service::activationPage(Context& ctx) {
    Json* user =
        userByLinkToken("activationTokenHash", ctx.req.queryValue(QStringLiteral("token")));
    if (!user) {
        return Reply::html(page(ctx.lang, text(ctx.lang, "page.activate_title"),
                                QStringLiteral("<p class=\"error\">%1</p>")
                                    .arg(text(ctx.lang, "page.link_expired").toHtmlEscaped())),
                           404);
    }
    (*user)["verified"] = true;
    // Removing the hash makes the link single-use: opening it again matches no user and shows the
    // expired-link page.
    user->erase("activationTokenHash");
    persist();
    return Reply::html(page(ctx.lang, text(ctx.lang, "page.activate_title"),
                            QStringLiteral("<p id=\"done\">%1</p>")
                                .arg(text(ctx.lang, "page.activate_done").toHtmlEscaped())));
}

namespace {

// Builds the form for both the first display and a rejected attempt; an empty error leaves out the
// error paragraph. The token travels in a hidden field so that the POST handler can find the user
// again.
QString resetForm(Lang lang, const QString& token, const QString& error) {
    return QStringLiteral("%1<form method=\"post\"><input type=\"hidden\" name=\"token\" "
                          "value=\"%2\"><label>%3<input type=\"password\" name=\"password\">"
                          "</label><label>%4<input type=\"password\" name=\"repeatPassword\">"
                          "</label><button type=\"submit\">%5</button></form>")
        .arg(error.isEmpty()
                 ? QString()
                 : QStringLiteral("<p class=\"error\">%1</p>").arg(error.toHtmlEscaped()),
             token.toHtmlEscaped(), text(lang, "page.reset_password").toHtmlEscaped(),
             text(lang, "page.reset_repeat").toHtmlEscaped(),
             text(lang, "page.reset_submit").toHtmlEscaped());
}

} // namespace

Reply Service::resetPasswordPage(Context& ctx) {
    const QString token = ctx.req.queryValue(QStringLiteral("token"));
    Json* user = userByLinkToken("resetTokenHash", token);
    if (!user ||
        QDateTime::fromString(qstr((*user)["resetTokenExpires"]), Qt::ISODateWithMs) <= now()) {
        return Reply::html(page(ctx.lang, text(ctx.lang, "page.reset_title"),
                                QStringLiteral("<p class=\"error\">%1</p>")
                                    .arg(text(ctx.lang, "page.link_expired").toHtmlEscaped())),
                           404);
    }
    return Reply::html(
        page(ctx.lang, text(ctx.lang, "page.reset_title"), resetForm(ctx.lang, token, QString())));
}

Reply Service::resetPasswordSubmit(Context& ctx) {
    const QUrlQuery form = formOf(ctx.req);
    // FullyDecoded is needed because the default decoding keeps some sequences encoded. A typed
    // "100%" is sent as "100%25" and would otherwise be hashed with the "%25" still in it, so it
    // would not match the same password entered at sign-in.
    const QString token = form.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    const QString password = form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    const QString repeat =
        form.queryItemValue(QStringLiteral("repeatPassword"), QUrl::FullyDecoded);
    Json* user = userByLinkToken("resetTokenHash", token);
    if (!user ||
        QDateTime::fromString(qstr((*user)["resetTokenExpires"]), Qt::ISODateWithMs) <= now()) {
        return Reply::html(page(ctx.lang, text(ctx.lang, "page.reset_title"),
                                QStringLiteral("<p class=\"error\">%1</p>")
                                    .arg(text(ctx.lang, "page.link_expired").toHtmlEscaped())),
                           404);
    }
    // The password rules are checked before the repetition, so a weak password that is also
    // repeated wrongly reports the rule first.
    QString problem = passwordProblem(ctx.lang, password);
    if (problem.isEmpty() && password != repeat) {
        problem = text(ctx.lang, "auth.passwords_differ");
    }
    if (!problem.isEmpty()) {
        // The token is still stored at this point and goes back into the form, so the participant
        // can correct the input without asking for a new link.
        return Reply::html(
            page(ctx.lang, text(ctx.lang, "page.reset_title"), resetForm(ctx.lang, token, problem)),
            400);
    }
    (*user)["passwordHash"] = sstr(hashPassword(password));
    // Hash and expiry are removed together once the new password is set, so a second submission of
    // the same form gets the expired-link page.
    user->erase("resetTokenHash");
    user->erase("resetTokenExpires");
    persist();
    return Reply::html(page(ctx.lang, text(ctx.lang, "page.reset_title"),
                            QStringLiteral("<p id=\"done\">%1</p>")
                                .arg(text(ctx.lang, "page.reset_done").toHtmlEscaped())));
}

Reply Service::image(Context& ctx) {
    // Allows lower-case letters, digits and hyphens before ".svg", so "banner-1.svg" passes while
    // "../x.svg" and "A.svg" do not. Being static, the pattern is built once.
    static const QRegularExpression safeName(QStringLiteral(R"(^[a-z0-9-]+\.svg$)"));
    const QString name = ctx.params.value(0);
    QFile file(QStringLiteral(":/standin/images/") + name);
    // The name is tested first, and short-circuiting means a rejected name is never opened. A bad
    // name and a missing image both give 404.
    if (!safeName.match(name).hasMatch() || !file.open(QIODevice::ReadOnly)) {
        throw ApiError{404, text(ctx.lang, "http.not_found")};
    }
    Reply reply;
    reply.contentType = "image/svg+xml";
    reply.body = file.readAll();
    return reply;
}

Reply Service::devOutbox(Context& ctx) {
    // An empty filter returns the whole outbox. Both sides are lower-cased, so the case of the
    // requested recipient does not matter.
    const QString to = ctx.req.queryValue(QStringLiteral("to")).trimmed().toLower();
    Json list = Json::array();
    for (const Json& mail : m_outbox) {
        if (to.isEmpty() || qstr(mail["to"]).toLower() == to) {
            list.push_back(mail);
        }
    }
    return Reply::json({{"result", list}});
}

} // namespace ostrel::standin
