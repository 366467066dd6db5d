// Questionnaire waves, their modules and questions, stored answers and module completion.
// Visibility rules are evaluated here, as the real service does: the app only shows what the
// service marks hidden or visible.

#include "standin/src/service.h"

#include <QRegularExpression>

#include <set>

namespace ostrel::standin {

namespace {

// Turns the text of a wave's startDate or finishDate into a moment that can be compared with
// now(). Qt reports text it can't parse as an invalid QDateTime, not as an error, so no exception
// marks a bad date here.
QDateTime instant(const Json& value) {
    return QDateTime::fromString(qstr(value), Qt::ISODateWithMs);
}

// Gives one text form for ids held as numbers or strings, so they can serve as JSON object keys
// and be compared with route segments. The number 7 and the string "7" both give 7; calling dump()
// on a string would keep its quotes and break the match.
std::string key(const Json& id) {
    return id.is_string() ? id.get<std::string>() : id.dump();
}

// Matrix questions are the ones where answerQuestion expects a cell id beside every answer id; for
// other types, a non-empty cell list is rejected.
bool isMatrix(const Json& question) {
    return question.value("questionType", "") == "MATRIX";
}

// In these questions, picking an answer isn't enough: completeModule counts an entry only if it
// also carries a string value.
bool isInput(const Json& question) {
    const std::string type = question.value("questionType", "");
    return type == "SINGLE_INPUT_NUMERIC" || type == "MULTI_INPUT_NUMERIC";
}

// answerQuestion allows at most one answer id for these types. Types not named here may send
// several.
bool isSingleChoice(const Json& question) {
    const std::string type = question.value("questionType", "");
    return type == "UNIQUE" || type == "SELECT_FROM_EXTERNAL_LIST";
}

// An answer that allows an other value but names no write type is treated as TEXT, which
// answerQuestion stores without a numeric or date check. An explicit write type takes precedence.
std::string writeTypeOf(const Json& answer) {
    std::string type = answer.value("writeType", "");
    if (type.empty() && answer.value("allowOtherValue", false)) {
        type = "TEXT";
    }
    return type;
}

// Searches by "id", the number clients send and the store keeps, not by "internalId", which
// visibility rules use. The pointer refers into the question passed in, so it is valid only while
// that question is unchanged.
const Json* findAnswer(const Json& question, qint64 answerId) {
    for (const Json& answer : question["answers"]) {
        if (answer.value("id", qint64(-1)) == answerId) {
            return &answer;
        }
    }
    return nullptr;
}

// Integers sent as numbers or as digit strings; nullopt for anything else.
std::optional<qint64> asId(const Json& value) {
    // Fractions fail this test, so 4.0 gives nullopt while 4 and "4" both give 4.
    if (value.is_number_integer()) {
        return value.get<qint64>();
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 id = qstr(value).toLongLong(&ok);
        if (ok) {
            return id;
        }
    }
    return std::nullopt;
}

} // namespace

// A plain string is returned as is, whatever the language. For an object, the requested language
// is tried first, then the first entry holding a string, so a text with only "es" still shows up
// for an English reader. Null or anything else gives an empty string.
std::string localized(const Json& value, Lang lang) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_object()) {
        const char* wanted = lang == Lang::En ? "en" : "es";
        if (value.contains(wanted) && value[wanted].is_string()) {
            return value[wanted].get<std::string>();
        }
        for (const auto& [k, text] : value.items()) {
            if (text.is_string()) {
                return text.get<std::string>();
            }
        }
    }
    return {};
}

// The placeholders are read by position in the handlers: params 0 is the wave and params 1 the
// module. Reordering them in a path would therefore change what the handler looks up. Handlers
// read and write progress under ctx.userId, hence the User access level.
void Service::registerSurveyRoutes() {
    add("GET", "/api/v1/survey/waves", Access::User, &Service::listWaves);
    add("GET", "/api/v1/survey/waves/{wave}/modules", Access::User, &Service::listModules);
    add("GET", "/api/v1/survey/waves/{wave}/module/{module}", Access::User, &Service::getModule);
    add("POST", "/api/v1/survey/waves/question/answer/{wave}", Access::User,
        &Service::answerQuestion);
    add("POST", "/api/v1/survey/waves/complete-module/{wave}/{module}", Access::User,
        &Service::completeModule);
}

// ---- progress ----------------------------------------------------------------------------

Json& Service::progressOf(const std::string& userId) {
    // Indexing creates missing entries, so a first-time participant gets a record here. The
    // reference points into the store itself: callers edit it in place and must call persist()
    // afterwards, because this method doesn't save.
    Json& progress = m_store.state()["progress"][userId];
    if (!progress.is_object()) {
        progress = Json::object();
    }
    // Callers index straight into these fields, so each must have the right JSON type before the
    // reference is handed out. A field of another type is replaced by an empty one.
    for (const char* field : {"answers", "completedModules"}) {
        if (!progress[field].is_object()) {
            progress[field] = Json::object();
        }
    }
    if (!progress["redemptions"].is_array()) {
        progress["redemptions"] = Json::array();
    }
    return progress;
}

// Read-only counterpart of progressOf: it creates nothing for a participant without progress. It
// returns null both when no entry exists and when the entry is an empty array, so callers can
// treat a non-null result as answered.
const Json* Service::storedAnswers(const std::string& userId, const Json& question) const {
    const Json& state = m_store.state();
    // These checks must come first, because operator[] on a const JSON object requires the key to
    // exist.
    if (!state.contains("progress") || !state["progress"].contains(userId)) {
        return nullptr;
    }
    const Json& answers = state["progress"][userId].value("answers", Json::object());
    const std::string id = key(question["id"]);
    if (!answers.contains(id) || answers[id].empty()) {
        return nullptr;
    }
    // The local above is a copy made by value(), so the address is taken from the state itself; a
    // pointer into the copy would dangle after the return.
    return &state["progress"][userId]["answers"][id];
}

// Rules read "<internalId> in [<option>, …]": shown only while the participant has chosen one
// of those options in that question of the same wave.
bool Service::questionVisible(const std::string& userId, const Json& wave, const Json& node) const {
    // Capture 1 is the internalId of the question referred to and capture 2 the option list. For
    // "Q3 in [1, 2]" they are "Q3" and "1, 2", which becomes the set {1, 2}. The node may be a
    // module, a question or an answer, since all three can carry a rule.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(\w+)\s+in\s+\[([\d,\s]+)\]\s*$)"));
    const auto match = pattern.match(qstr(node.value("rule", Json())));
    // Text that doesn't have the expected form places no restriction, so the node stays visible.
    if (!match.hasMatch()) {
        return true;
    }
    std::set<qint64> wanted;
    for (const QString& part : match.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        wanted.insert(part.trimmed().toLongLong());
    }
    // The search covers every module of the wave, so a rule may depend on a question in another
    // module.
    for (const Json& module : wave["modules"]) {
        for (const Json& question : module["questions"]) {
            if (qstr(question["internalId"]) != match.captured(1)) {
                continue;
            }
            const Json* stored = storedAnswers(userId, question);
            for (const Json& entry : stored ? *stored : Json::array()) {
                // The store keeps answer ids while the rule lists internal ids, so each entry is
                // mapped back through its answer. With the rule "Q3 in [2]", a stored answerId 31
                // whose internalId is 2 makes the node visible.
                const Json* answer = findAnswer(question, entry.value("answerId", qint64(-1)));
                if (answer && wanted.count(answer->value("internalId", qint64(-1)))) {
                    return true;
                }
            }
            // The first question with the matching internalId decides. If none of its stored
            // answers is wanted, later questions aren't tried.
            return false;
        }
    }
    // A rule that refers to a question absent from this wave hides the node.
    return false;
}

// Modules carry the same kind of rule as questions, so a module can become excluded or return as
// the participant's answers change. Nothing about this is stored; it is worked out on every call.
bool Service::moduleExcluded(const std::string& userId, const Json& wave,
                             const Json& module) const {
    return !questionVisible(userId, wave, module);
}

// Completion is kept per wave as a list of module ids, for example {"3": [7, 9]} for modules 7 and
// 9 of wave 3. It records a completeModule call and isn't derived from the answers, so later edits
// to answers leave it set.
bool Service::moduleCompleted(const std::string& userId, const Json& wave,
                              const Json& module) const {
    const Json& state = m_store.state();
    if (!state.contains("progress") || !state["progress"].contains(userId)) {
        return false;
    }
    const Json& done = state["progress"][userId].value("completedModules", Json::object());
    const std::string waveKey = key(wave["id"]);
    if (!done.contains(waveKey)) {
        return false;
    }
    for (const Json& id : done[waveKey]) {
        if (id == module["id"]) {
            return true;
        }
    }
    return false;
}

// Excluded modules are skipped, so they can't hold a wave back. The flag keeps a wave with no
// modules, or with all of them excluded, from counting as completed.
bool Service::waveCompleted(const std::string& userId, const Json& wave) const {
    bool any = false;
    for (const Json& module : wave["modules"]) {
        if (moduleExcluded(userId, wave, module)) {
            continue;
        }
        if (!moduleCompleted(userId, wave, module)) {
            return false;
        }
        any = true;
    }
    return any;
}

// Each id in "requires" must belong to a completed module of the same wave. Ids that match no
// module in the wave are ignored, and a module without the list is open from the start.
bool Service::moduleAccessible(const std::string& userId, const Json& wave,
                               const Json& module) const {
    for (const Json& required : module.value("requires", Json::array())) {
        for (const Json& other : wave["modules"]) {
            if (other["id"] == required && !moduleCompleted(userId, wave, other)) {
                return false;
            }
        }
    }
    return true;
}

// The id comes from the route as text, so non-numeric text gives null just as an unknown id does,
// and handlers answer both with 404. The pointer refers into the store, not to a copy.
Json* Service::waveById(const QString& id) {
    bool ok = false;
    const qint64 wanted = id.toLongLong(&ok);
    if (!ok) {
        return nullptr;
    }
    for (Json& wave : m_store.state()["waves"]) {
        if (wave.value("id", qint64(-1)) == wanted) {
            return &wave;
        }
    }
    return nullptr;
}

// ---- reads -------------------------------------------------------------------------------

Reply Service::listWaves(Context& ctx) {
    const QString showExpiredText = ctx.req.queryValue(QStringLiteral("showExpired"));
    // Leaving the parameter out means false; any spelling other than the two lowercase words is
    // refused.
    if (!showExpiredText.isEmpty() && showExpiredText != QLatin1String("true") &&
        showExpiredText != QLatin1String("false")) {
        throw ApiError{400, text(ctx.lang, "survey.show_expired_invalid")};
    }
    const bool showExpired = showExpiredText == QLatin1String("true");
    Json waves = Json::array();
    std::set<std::string> enteredWaves;
    for (const Json& wave : m_store.state()["waves"]) {
        if (instant(wave["startDate"]) > now()) {
            continue;
        }
        const bool completed = waveCompleted(ctx.userId, wave);
        // Completion wins over the end date, so a finished wave stays in the list after closing,
        // even when expired waves aren't requested.
        const bool expired = !completed && instant(wave["finishDate"]) < now();
        if (expired && !showExpired) {
            continue;
        }
        int modules = 0;
        int finished = 0;
        bool started = false;
        for (const Json& module : wave["modules"]) {
            // Excluded modules count neither towards the totals nor towards the started flag, so
            // answers left in a module that is now hidden don't make the wave IN_PROGRESS.
            if (moduleExcluded(ctx.userId, wave, module)) {
                continue;
            }
            ++modules;
            finished += moduleCompleted(ctx.userId, wave, module) ? 1 : 0;
            for (const Json& question : module["questions"]) {
                started = started || storedAnswers(ctx.userId, question) != nullptr;
            }
        }
        waves.push_back({{"id", wave["id"]},
                         {"name", localized(wave["name"], ctx.lang)},
                         {"description", localized(wave.value("description", Json()), ctx.lang)},
                         {"startDate", wave["startDate"]},
                         {"finishDate", wave["finishDate"]},
                         {"numModules", modules},
                         {"numFinishedModules", finished},
                         {"status", completed ? "COMPLETED"
                                    : expired ? "EXPIRED"
                                    : started ? "IN_PROGRESS"
                                              : "PENDING"},
                         {"isExpired", expired},
                         {"hasModifiedQuestionsFromLastTime",
                          wave.value("hasModifiedQuestionsFromLastTime", false)},
                         {"reward", wave.value("reward", 0.0)}});
    }
    // Entries are counted over all waves in the store, independently of the filters above. The set
    // holds giveaway and wave pairs, so a wave listed twice in one giveaway counts once, while a
    // completed wave shared by two giveaways counts twice.
    for (const Json& giveaway : m_store.state()["giveaways"]) {
        for (const Json& waveId : giveaway["waves"]) {
            const Json* wave = waveById(QString::number(waveId.get<qint64>()));
            if (wave && waveCompleted(ctx.userId, *wave)) {
                enteredWaves.insert(giveaway.value("id", "") + "/" + key(waveId));
            }
        }
    }
    return Reply::json(
        {{"result", {{"waves", waves}, {"entries", static_cast<int>(enteredWaves.size())}}}});
}

// Excluded modules stay in this list with their own status, unlike in listWaves, where they are
// left out of the counts. Waves that haven't started are reported as not found.
Reply Service::listModules(Context& ctx) {
    const Json* wave = waveById(ctx.params.value(0));
    if (!wave || instant((*wave)["startDate"]) > now()) {
        throw ApiError{404, text(ctx.lang, "survey.wave_not_found")};
    }
    Json modules = Json::array();
    for (const Json& module : (*wave)["modules"]) {
        const bool excluded = moduleExcluded(ctx.userId, *wave, module);
        const bool completed = moduleCompleted(ctx.userId, *wave, module);
        int total = 0;
        int answered = 0;
        for (const Json& question : module["questions"]) {
            // Hidden questions are left out of both counts. With five questions, one of them
            // hidden and two visible ones answered, the reply says 2 of 4.
            if (!questionVisible(ctx.userId, *wave, question)) {
                continue;
            }
            ++total;
            answered += storedAnswers(ctx.userId, question) ? 1 : 0;
        }
        modules.push_back(
            {{"id", module["id"]},
             {"name", localized(module["name"], ctx.lang)},
             {"description", localized(module.value("description", Json()), ctx.lang)},
             {"completedQuestions", answered},
             {"totalQuestions", total},
             {"status", excluded    ? "EXCLUDED"
                        : completed ? "COMPLETED"
                        : answered  ? "IN_PROGRESS"
                                    : "PENDING"},
             {"isAccesible", moduleAccessible(ctx.userId, *wave, module)},
             {"hasModifiedQuestionsFromLastTime",
              module.value("hasModifiedQuestionsFromLastTime", false)}});
    }
    return Reply::json({{"result", modules}});
}

// Hidden questions and answers are sent too, with their marks, so a reader can tell what is hidden
// and see the rule behind it. Only a missing wave, an unknown module or an unmet requirement stops
// the reply.
Reply Service::getModule(Context& ctx) {
    const Json* wave = waveById(ctx.params.value(0));
    if (!wave || instant((*wave)["startDate"]) > now()) {
        throw ApiError{404, text(ctx.lang, "survey.wave_not_found")};
    }
    for (const Json& module : (*wave)["modules"]) {
        if (key(module["id"]) != sstr(ctx.params.value(1))) {
            continue;
        }
        if (!moduleAccessible(ctx.userId, *wave, module)) {
            throw ApiError{403, text(ctx.lang, "survey.module_locked")};
        }
        bool terminated = false;
        Json questions = Json::array();
        for (const Json& question : module["questions"]) {
            const bool visible = questionVisible(ctx.userId, *wave, question);
            const Json* stored = storedAnswers(ctx.userId, question);
            // "isExcluded" wins over "isBlockedByRule" unless it is null: questions state it,
            // answers leave it null, so readers see both spellings of a hidden mark.
            Json answers = Json::array();
            for (const Json& answer : question["answers"]) {
                Json out = {{"id", answer["id"]},
                            {"internalId", answer.value("internalId", Json())},
                            {"value", localized(answer["value"], ctx.lang)},
                            {"writeType", answer.value("writeType", Json())},
                            {"allowOtherValue", answer.value("allowOtherValue", false)},
                            {"event", answer.value("event", Json())},
                            {"required", answer.value("required", false)},
                            {"isExcluded", nullptr},
                            {"isBlockedByRule", !questionVisible(ctx.userId, *wave, answer)}};
                // The rule text goes out wrapped in an object of its own, and an answer without a
                // rule gets null.
                out["rule"] = answer.contains("rule") ? Json{{"rule", answer["rule"]}} : Json();
                // Bounds are added only when the answer defines them, so an absent key means no
                // limit on that side.
                for (const char* bound : {"minNumericValue", "maxNumericValue"}) {
                    if (answer.contains(bound)) {
                        out[bound] = answer[bound];
                    }
                }
                Json cells = Json::array();
                for (const Json& cell : answer.value("answerMatrixOptions", Json::array())) {
                    cells.push_back({{"id", cell["id"]},
                                     {"internalId", cell["internalId"]},
                                     {"name", localized(cell.value("name", Json()), ctx.lang)}});
                }
                out["answerMatrixOptions"] = cells;
                answers.push_back(out);
            }
            Json userAnswer = Json::array();
            for (const Json& entry : stored ? *stored : Json::array()) {
                userAnswer.push_back(entry);
                const Json* answer = findAnswer(question, entry.value("answerId", qint64(-1)));
                // A terminating answer counts only while its question is visible. completeModule
                // applies the same condition, so this flag agrees with what that method will
                // accept.
                terminated =
                    terminated || (visible && answer && answer->value("event", "") == "TERMINATE");
            }
            Json out = {{"id", question["id"]},
                        {"internalId", question["internalId"]},
                        {"name", localized(question["name"], ctx.lang)},
                        {"description", localized(question.value("description", Json()), ctx.lang)},
                        {"questionType", question["questionType"]},
                        {"isExcluded", !visible},
                        {"isBlockedByRule", !visible}};
            out["rule"] = question.contains("rule") ? Json{{"rule", question["rule"]}} : Json();
            out["answers"] = answers;
            out["userAnswer"] = userAnswer;
            questions.push_back(out);
        }
        return Reply::json(
            {{"result",
              {{"id", module["id"]},
               {"name", localized(module["name"], ctx.lang)},
               {"description", localized(module.value("description", Json()), ctx.lang)},
               {"hasTerminatePrematurely", terminated},
               {"questions", questions}}}});
    }
    throw ApiError{404, text(ctx.lang, "survey.module_not_found")};
}

// ---- writes ------------------------------------------------------------------------------

Reply Service::answerQuestion(Context& ctx) {
    // Accepts an optional minus, digits and one decimal part after a dot or comma. Forms such as
    // "1e5", "+3" or ".5" are refused even though a number parser might read them.
    static const QRegularExpression numberPattern(QStringLiteral(R"(^-?\d+([.,]\d+)?$)"));
    const Json body = ctx.body();
    const Json* wave = waveById(ctx.params.value(0));
    // All checks run before the store is touched, so a refused request leaves the earlier answer
    // as it was.
    if (!wave || instant((*wave)["startDate"]) > now()) {
        throw ApiError{404, text(ctx.lang, "survey.wave_not_found")};
    }
    if (instant((*wave)["finishDate"]) < now()) {
        throw ApiError{403, text(ctx.lang, "survey.wave_closed")};
    }
    const auto questionId = asId(body.value("questionId", Json()));
    const Json* module = nullptr;
    const Json* question = nullptr;
    for (const Json& m : (*wave)["modules"]) {
        for (const Json& q : m["questions"]) {
            // An id that isn't an integer or digit string matches nothing and ends in the same 404
            // as an unknown question. The module is remembered too, because its access and
            // visibility are checked next.
            if (questionId && q.value("id", qint64(-1)) == *questionId) {
                module = &m;
                question = &q;
            }
        }
    }
    if (!question) {
        throw ApiError{404, text(ctx.lang, "survey.question_not_found")};
    }
    if (!moduleAccessible(ctx.userId, *wave, *module)) {
        throw ApiError{403, text(ctx.lang, "survey.module_locked")};
    }
    if (moduleExcluded(ctx.userId, *wave, *module) ||
        !questionVisible(ctx.userId, *wave, *question)) {
        throw ApiError{400, text(ctx.lang, "survey.question_hidden")};
    }

    // The three lists are parallel: position i in each describes the same answer. answersIds must
    // be present, as its null default fails the array test, while the other two default to empty.
    const Json ids = body.value("answersIds", Json());
    const Json cells = body.value("answerMatrixOptionIds", Json::array());
    const Json values = body.value("values", Json::array());
    if (!ids.is_array() || !cells.is_array() || !values.is_array()) {
        throw ApiError{400, text(ctx.lang, "survey.answer_ids_invalid")};
    }
    if (isSingleChoice(*question) && ids.size() > 1) {
        throw ApiError{400, text(ctx.lang, "survey.single_answer")};
    }
    if (isMatrix(*question) ? cells.size() != ids.size() : !cells.empty()) {
        throw ApiError{400, text(ctx.lang, "survey.matrix_mismatch")};
    }
    // Values are optional as a whole but not in part. With ids [11, 12], either no values or two
    // are accepted, and an empty string fills the place of an answer without text.
    if (!values.empty() && values.size() != ids.size()) {
        throw ApiError{400, text(ctx.lang, "survey.values_mismatch")};
    }
    Json stored = Json::array();
    std::set<qint64> seen;
    bool exclusive = false;
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto id = asId(ids[i]);
        const Json* answer = id ? findAnswer(*question, *id) : nullptr;
        // The insert fails on a repeated id, so each answer can appear once per question. In a
        // matrix this means one cell per row.
        if (!answer || !seen.insert(*id).second) {
            throw ApiError{400, text(ctx.lang, "survey.answer_not_in_question")};
        }
        exclusive = exclusive || answer->value("event", "") == "EXCLUDE";
        Json entry = {{"answerId", *id}, {"answerMatrixOption", nullptr}, {"value", nullptr}};
        if (isMatrix(*question)) {
            const auto cellId = asId(cells[i]);
            bool inRow = false;
            // The cell must be one of this answer's own options; a cell that belongs only to
            // another row is refused.
            for (const Json& cell : answer->value("answerMatrixOptions", Json::array())) {
                inRow = inRow || (cellId && cell.value("id", qint64(-1)) == *cellId);
            }
            if (!inRow) {
                throw ApiError{400, text(ctx.lang, "survey.matrix_mismatch")};
            }
            entry["answerMatrixOption"] = {{"id", *cellId}};
        }
        if (!values.empty()) {
            if (!values[i].is_string()) {
                throw ApiError{400, text(ctx.lang, "survey.values_mismatch")};
            }
            const QString value = qstr(values[i]).trimmed();
            const std::string type = writeTypeOf(*answer);
            if (!value.isEmpty() && type == "NUMERIC") {
                // The comma is replaced only for the comparison, and the stored value keeps the
                // participant's spelling. With a maximum of 3, "3,5" is read as 3.5 and refused; a
                // value equal to a bound passes.
                const double number =
                    QString(value).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
                if (!numberPattern.match(value).hasMatch() ||
                    (answer->contains("minNumericValue") &&
                     number < (*answer)["minNumericValue"].get<double>()) ||
                    (answer->contains("maxNumericValue") &&
                     number > (*answer)["maxNumericValue"].get<double>())) {
                    throw ApiError{400, text(ctx.lang, "survey.value_numeric")};
                }
            }
            // Only the first ten characters are checked, so a time may follow the date, and it is
            // stored along with it.
            if (!value.isEmpty() && type == "DATE" &&
                !QDate::fromString(value.left(10), Qt::ISODate).isValid()) {
                throw ApiError{400, text(ctx.lang, "survey.value_date")};
            }
            // A blank value leaves the entry's value null. The answer is still saved, but
            // completeModule doesn't count it for numeric input questions.
            if (!value.isEmpty()) {
                entry["value"] = sstr(value);
            }
        }
        stored.push_back(entry);
    }
    // This waits until the loop has seen every answer, because the exclusive one may come at any
    // position.
    if (exclusive && ids.size() > 1) {
        throw ApiError{400, text(ctx.lang, "survey.exclusive_mixed")};
    }
    Json& answers = progressOf(ctx.userId)["answers"];
    // Sending an empty id list clears the question. Otherwise the new list replaces the old one
    // whole; entries aren't merged.
    if (stored.empty()) {
        answers.erase(key((*question)["id"]));
    } else {
        answers[key((*question)["id"])] = stored;
    }
    persist();
    return Reply::json(
        {{"result", {{"questionId", (*question)["id"]}, {"stored", stored.size()}}}});
}

// Checks that everything required is answered, then records the module as done. Repeating the call
// for a completed module adds no second id and brings no second completion message.
Reply Service::completeModule(Context& ctx) {
    Json* wave = waveById(ctx.params.value(0));
    if (!wave || instant((*wave)["startDate"]) > now()) {
        throw ApiError{404, text(ctx.lang, "survey.wave_not_found")};
    }
    const Json* module = nullptr;
    for (const Json& m : (*wave)["modules"]) {
        if (key(m["id"]) == sstr(ctx.params.value(1))) {
            module = &m;
        }
    }
    if (!module) {
        throw ApiError{404, text(ctx.lang, "survey.module_not_found")};
    }
    if (instant((*wave)["finishDate"]) < now()) {
        throw ApiError{403, text(ctx.lang, "survey.wave_closed")};
    }
    if (!moduleAccessible(ctx.userId, *wave, *module)) {
        throw ApiError{403, text(ctx.lang, "survey.module_locked")};
    }
    if (moduleExcluded(ctx.userId, *wave, *module)) {
        throw ApiError{400, text(ctx.lang, "survey.module_excluded")};
    }

    // An answer that ends the module early makes the rest optional.
    bool terminated = false;
    int missing = 0;
    for (const Json& question : (*module)["questions"]) {
        // Questions hidden by a rule are never missing, and a terminating answer left in one
        // doesn't end the module.
        if (!questionVisible(ctx.userId, *wave, question)) {
            continue;
        }
        const Json* stored = storedAnswers(ctx.userId, question);
        std::set<qint64> given;
        for (const Json& entry : stored ? *stored : Json::array()) {
            const qint64 id = entry.value("answerId", qint64(-1));
            const Json* answer = findAnswer(question, id);
            terminated = terminated || (answer && answer->value("event", "") == "TERMINATE");
            // For numeric inputs, an entry saved without a value is left out of the given set, so
            // it can't satisfy a required field.
            if (!isInput(question) || entry.value("value", Json()).is_string()) {
                given.insert(id);
            }
        }
        const Json& answers = question["answers"];
        const std::string type = question.value("questionType", "");
        // For these types any one choice is enough and the answers' required flags play no part. A
        // question that offers no answers can't be missing.
        if (type == "UNIQUE" || type == "MULTIPLE") {
            missing += !answers.empty() && given.empty() ? 1 : 0;
            continue;
        }
        bool incomplete = false;
        bool anyRequired = false;
        for (const Json& answer : answers) {
            // A lone answer counts as required even when not flagged. If answers 1 and 2 exist,
            // only 1 is required, and just 2 has a value, the question is incomplete and adds one
            // to missing.
            const bool required = answer.value("required", false) || answers.size() == 1;
            if (!required || !questionVisible(ctx.userId, *wave, answer)) {
                continue;
            }
            anyRequired = true;
            incomplete = incomplete || !given.count(answer.value("id", qint64(-1)));
        }
        // For an external list one pick satisfies the question, so the per-answer result from the
        // loop is replaced. Without this, every required entry of the list would have to be
        // chosen.
        if (type == "SELECT_FROM_EXTERNAL_LIST") {
            incomplete = anyRequired && given.empty();
        }
        missing += incomplete ? 1 : 0;
    }
    if (missing > 0 && !terminated) {
        throw ApiError{400, text(ctx.lang, "survey.required_missing").arg(missing)};
    }

    // Taken before the module is recorded, because the change from incomplete to complete can only
    // be seen by comparing both sides of that write.
    const bool waveWasCompleted = waveCompleted(ctx.userId, *wave);
    Json& done = progressOf(ctx.userId)["completedModules"][key((*wave)["id"])];
    if (!done.is_array()) {
        done = Json::array();
    }
    // Guards against storing the same module id twice when the call is repeated.
    if (!moduleCompleted(ctx.userId, *wave, *module)) {
        done.push_back((*module)["id"]);
    }
    // True only on the call that finishes the wave. In a wave with two visible modules, the first
    // completion gives false and the second true.
    const bool waveNowCompleted = !waveWasCompleted && waveCompleted(ctx.userId, *wave);
    if (waveNowCompleted) {
        currentUser(ctx)["hasFinishedSurvey"] = true;
    }
    // One save covers both the completed module and the user's finished flag.
    persist();
    Json reply = {{"result",
                   {{"waveId", (*wave)["id"]},
                    {"moduleId", (*module)["id"]},
                    {"completed", true},
                    {"waveCompleted", waveCompleted(ctx.userId, *wave)}}}};
    if (waveNowCompleted) {
        // The C locale writes the reward with a decimal point whatever the reply language is.
        reply["message"] = sstr(text(ctx.lang, "survey.wave_completed")
                                    .arg(QLocale(QLocale::C).toString(wave->value("reward", 0.0))));
    }
    return Reply::json(reply);
}

} // namespace ostrel::standin
