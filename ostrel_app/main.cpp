/*
 * Passes the arguments to runMain and returns its exit code.
 */
#include "ostrel_app/app_entry.h"

int main(int argc, char** argv) {
    return ostrel::runMain(argc, argv);
}
