// A process of its own for the quiet-log test: plays each source given on
// the command line to its end or its error through the engine's C interface
// alone (nobody installs a log callback), with options the engine warns
// about. Its stdout and stderr must stay empty; it exits with 0 when every
// source ended one way or the other.
//
//   engine_quiet_child URL...
#include "engine_harness.h"

int main(int argc, char **argv) {
    int failed = 0;
    for (int i = 1; i < argc; i++) {
        zorb_test::TestPlayer p;
        p.option("untimed", int64_t{1});
        p.option("playback-rate", "9");
        p.option("no-such-option", "1");
        ijkmp_set_option(p.mp(), ZORB_OPT_CATEGORY_FORMAT, "no_such_format_option", "1");
        if (ijkmp_set_data_source(p.mp(), argv[i]) != 0 || ijkmp_prepare_async(p.mp()) != 0 ||
            p.rec().wait_any({FFP_MSG_ERROR, FFP_MSG_COMPLETED}) < 0)
            failed = 1;
    }
    return failed;
}
