// The program: one pass from banner to exit code.
#pragma once

// Runs the whole program on the machine behind the platform; never returns.
[[noreturn]] void RunQuorvan();
