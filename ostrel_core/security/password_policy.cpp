/*
 * Checks a password against four fixed rules and turns the number met into a strength level.
 * isSatisfied() decides one rule, satisfiedRules() runs it over allRules(), and score() counts the
 * result for isValid() and strength(). Nothing is kept between calls.
 */
#include "ostrel_core/security/password_policy.h"

#include <algorithm>

namespace ostrel::PasswordPolicy {

namespace {

bool isAsciiUpper(uint c) {
    return c >= uint('A') && c <= uint('Z');
}
bool isAsciiLower(uint c) {
    return c >= uint('a') && c <= uint('z');
}
bool isAsciiDigit(uint c) {
    return c >= uint('0') && c <= uint('9');
}

// An empty list gives false, so an empty password fails every rule and scores 0.
template <typename Pred> bool any(const QList<uint>& points, Pred pred) {
    return std::any_of(points.begin(), points.end(), pred);
}

} // namespace

QList<PasswordRule> allRules() {
    return {PasswordRule::minLength, PasswordRule::uppercase, PasswordRule::number,
            PasswordRule::special};
}

bool isSatisfied(const QString& password, PasswordRule rule) {
    // Counted in characters (code points), so a letter outside the BMP is one character.
    const QList<uint> points = password.toUcs4();
    switch (rule) {
    case PasswordRule::minLength:
        return points.size() >= kMinimumLength;
    case PasswordRule::uppercase:
        return any(points, isAsciiUpper);
    case PasswordRule::number:
        return any(points, isAsciiDigit);
    // Lowercase letters have no rule of their own; they are tested here only so that they do not
    // count as special.
    case PasswordRule::special:
        return any(points,
                   [](uint c) { return !isAsciiUpper(c) && !isAsciiLower(c) && !isAsciiDigit(c); });
    }
    return false;
}

QList<PasswordRule> satisfiedRules(const QString& password) {
    QList<PasswordRule> rules;
    for (PasswordRule rule : allRules()) {
        if (isSatisfied(password, rule)) {
            rules.append(rule);
        }
    }
    return rules;
}

int score(const QString& password) {
    return static_cast<int>(satisfiedRules(password).size());
}

bool isValid(const QString& password) {
    // 4 is the length of allRules(); another rule there needs a change here and in
    // strengthForScore().
    return score(password) == 4;
}

// "Password1" lacks only a special character, so it scores 3 and is medium; "password" meets only
// the length rule and is veryWeak.
PasswordStrength strengthForScore(int score) {
    if (score >= 4) {
        return PasswordStrength::strong;
    }
    if (score == 3) {
        return PasswordStrength::medium;
    }
    if (score == 2) {
        return PasswordStrength::weak;
    }
    return PasswordStrength::veryWeak;
}

PasswordStrength strength(const QString& password) {
    return strengthForScore(score(password));
}

} // namespace ostrel::PasswordPolicy
