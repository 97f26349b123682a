// Start-up to a visible login dialog: the client and a bare Qt Widgets dialog, started one after
// the other in turn, several times each, on the X display of the run (scripts/bench gives one
// under Xvfb). Each time runs from the fork to the X server's MapNotify of the window whose title
// is awaited; the program is then stopped. The runs are made first, in turn (each going first in
// every other pair), so that both see the same machine; the benchmarks then report them.
#include "BenchRatio.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int runsEach = 8;
constexpr int timeoutMs = 30000;

using Clock = std::chrono::steady_clock;

std::string windowTitle(xcb_connection_t* x, xcb_window_t window)
{
    const xcb_atom_t names[] = { XCB_ATOM_WM_NAME };
    for (xcb_atom_t atom : names) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            x, xcb_get_property(x, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        if (!reply)
            continue;
        std::string title(static_cast<const char*>(xcb_get_property_value(reply)),
            size_t(xcb_get_property_value_length(reply)));
        free(reply);
        if (!title.empty())
            return title;
    }
    return {};
}

// Seconds from the start of the program to the mapping of its window with that title; negative
// when it did not come.
double timeToWindow(xcb_connection_t* x, const char* program, const std::string& title)
{
    // Events of windows mapped earlier must not count for this start.
    while (xcb_generic_event_t* stale = xcb_poll_for_event(x))
        free(stale);
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    double seconds = -1;
    const int fd = xcb_get_file_descriptor(x);
    while (seconds < 0) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (waited > timeoutMs)
            break;
        xcb_generic_event_t* event = xcb_poll_for_event(x);
        if (!event) {
            pollfd p { fd, POLLIN, 0 };
            poll(&p, 1, 50);
            continue;
        }
        const Clock::time_point at = Clock::now();
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (windowTitle(x, map->window).find(title) != std::string::npos)
                seconds = std::chrono::duration<double>(at - start).count();
        }
        free(event);
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    // The X server and the kernel finish tearing the program down before the next one starts.
    usleep(300 * 1000);
    return seconds;
}

std::vector<double> clientRuns;
std::vector<double> bareRuns;

void reportRuns(benchmark::State& state, const std::vector<double>& runs)
{
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(runs.at(i++ % runs.size()));
    std::vector<double> sorted = runs;
    std::sort(sorted.begin(), sorted.end());
    state.counters["median_ms"] = sorted.at(sorted.size() / 2) * 1000;
    state.counters["min_ms"] = sorted.front() * 1000;
}

void BM_ClientToLoginDialog(benchmark::State& state)
{
    reportRuns(state, clientRuns);
}

void BM_BareDialog(benchmark::State& state)
{
    reportRuns(state, bareRuns);
}

} // namespace

int main(int argc, char** argv)
{
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::printf("no X display: start-up is not measured\n");
        return 0;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    // A home of its own: the client writes its log and settings there.
    char home[] = "/tmp/pellix-bench-startup-XXXXXX";
    if (!mkdtemp(home))
        return 1;
    setenv("HOME", home, 1);
    const std::string runtime = std::string(home) + "/runtime";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    // One start of each first, not counted: the disk cache then holds both.
    timeToWindow(x, PELLIX_EXAM_BINARY, "Pellix - Connexion");
    timeToWindow(x, PELLIX_BARE_DIALOG_BINARY, "Bare dialog");
    for (int i = 0; i < runsEach; ++i) {
        // Each goes first in every other pair, so that neither always starts after the other.
        double client = -1;
        double bare = -1;
        if (i % 2 == 0) {
            client = timeToWindow(x, PELLIX_EXAM_BINARY, "Pellix - Connexion");
            bare = timeToWindow(x, PELLIX_BARE_DIALOG_BINARY, "Bare dialog");
        } else {
            bare = timeToWindow(x, PELLIX_BARE_DIALOG_BINARY, "Bare dialog");
            client = timeToWindow(x, PELLIX_EXAM_BINARY, "Pellix - Connexion");
        }
        if (client < 0 || bare < 0) {
            std::printf("a window did not show within %d s\n", timeoutMs / 1000);
            return 1;
        }
        clientRuns.push_back(client);
        bareRuns.push_back(bare);
    }
    xcb_disconnect(x);
    std::string removeHome = std::string("rm -rf -- '") + home + "'";
    if (std::system(removeHome.c_str()) != 0)
        std::printf("could not remove %s\n", home);

    benchmark::RegisterBenchmark("BM_ClientToLoginDialog", BM_ClientToLoginDialog)
        ->Iterations(runsEach)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_BareDialog", BM_BareDialog)
        ->Iterations(runsEach)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return runWithRatio(argc, argv, "BM_ClientToLoginDialog/iterations:8/manual_time",
        "BM_BareDialog/iterations:8/manual_time");
}
