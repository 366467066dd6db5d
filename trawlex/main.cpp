#include "trawlex/text.h"
#include "trawlex/trawlex.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <exception>
#include <string>

#include <unistd.h>

int main() {
    // Unicode case mapping for names; a closed reader must surface as a write error, not a
    // silent death by signal.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::signal(SIGPIPE, SIG_IGN);
    try {
        std::string input;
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
        return trawlex::runMain(input, STDOUT_FILENO, STDERR_FILENO);
    } catch (const std::exception& e) {
        const std::string line = std::string("trawlex: ") + e.what() + "\n";
        [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
        return 1;
    }
}
