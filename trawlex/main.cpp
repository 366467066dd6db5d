/*
 * Reads standard input to its end into one string and passes it to runMain with the output
 * descriptors; a failed read or an exception while reading goes to failWith instead, so runMain
 * never gets a partial input.
 */
#include "trawlex/text.h"
#include "trawlex/trawlex.h"

#include <cerrno>
#include <csignal>
#include <exception>
#include <string>

#include <unistd.h>

int main() {
    // A closed reader must surface as a write error, not a silent death by signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::string input;
    // The try covers only the reading; an exception out of runMain is not caught here.
    try {
        char chunk[65536];
        for (;;) {
            const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return trawlex::failWith("read stdin: " + trawlex::errnoText(errno), STDOUT_FILENO,
                                         STDERR_FILENO);
            }
            if (n == 0) {
                break;
            }
            input.append(chunk, static_cast<size_t>(n));
        }
    } catch (const std::exception& e) {
        return trawlex::failWith(std::string("read stdin: ") + e.what(), STDOUT_FILENO,
                                 STDERR_FILENO);
    }
    return trawlex::runMain(input, STDOUT_FILENO, STDERR_FILENO);
}
