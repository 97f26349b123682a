// Holds the dynamic loader for as long as a test wants: its constructor tells the test that it
// runs, through the descriptor named by PELLIX_TEST_LOADER_GATE_ENTERED_FD, then waits for one
// byte on the descriptor named by PELLIX_TEST_LOADER_GATE_FD. The loader keeps its lock through a
// module's constructors, so every other module loaded meanwhile, on any thread, waits with it.
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace {

int descriptorFrom(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value ? std::atoi(value) : -1;
}

__attribute__((constructor)) void waitAtTheGate()
{
    const int entered = descriptorFrom("PELLIX_TEST_LOADER_GATE_ENTERED_FD");
    const int gate = descriptorFrom("PELLIX_TEST_LOADER_GATE_FD");
    if (entered < 0 || gate < 0)
        return;
    const char byte = 1;
    while (::write(entered, &byte, 1) < 0 && errno == EINTR) { }
    char opened;
    while (::read(gate, &opened, 1) < 0 && errno == EINTR) { }
}

} // namespace
