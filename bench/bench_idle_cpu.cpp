// How near idle the client stays on a machine without a webcam: the process's own CPU time, as a
// share of one core, over 20 s of the real main window, first while an attempt's questions are
// on screen (between two screen captures), then on the dashboard after the attempt. Each is read
// against an idle QApplication's event loop over the same 20 s, measured first in the same run.
// The window talks to the fake exam server on loopback; the presence check's outcome is given.
#include "AppWindow.h"
#include "ExamController.h"
#include "ExamResultsView.h"
#include "ExamView.h"
#include "FakeExamServer.h"
#include "FakeProctoringService.h"
#include "GreyCapture.h"
#include "HumanValidationPage.h"
#include "ModalDialogAnswerer.h"
#include "QcmCardWidget.h"
#include "ScreenTestKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "BenchRatio.h"

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

constexpr int windowMs = 20000;

double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU seconds the process used while its event loop ran for the window.
double cpuOverWindow()
{
    QEventLoop loop;
    QTimer::singleShot(windowMs, &loop, &QEventLoop::quit);
    const double before = processCpuSeconds();
    loop.exec();
    return processCpuSeconds() - before;
}

void report(benchmark::State& state, double cpu)
{
    state.SetIterationTime(cpu);
    state.counters["core_share_pct"] = 100.0 * cpu / (windowMs / 1000.0);
}


// The main window signed in to the fake server, carried from the questions to the dashboard.
struct Client
{
    FakeExamServer server;
    FakeProctoringService proctor;
    // Only while the benchmark drives the window: it polls for dialogs every few milliseconds,
    // which would be counted as the client's own time.
    std::unique_ptr<ModalDialogAnswerer> answerer = std::make_unique<ModalDialogAnswerer>();
    std::unique_ptr<AppWindow> window;

    QStackedWidget* pages() { return qobject_cast<QStackedWidget*>(window->centralWidget()); }
    ExamController* controller() { return window->findChild<ExamController*>(); }

    bool startAttempt()
    {
        proctor.setSigningKey(server.proctoringKey().toUtf8());
        proctor.mount(server.server());
        if (!server.listen() || !writeClientConfig(server.baseUrl(), server.server().origin() + QStringLiteral("/")))
            return false;
        answerer->expect(QStringLiteral("Se connecter"), [](QWidget* dialog) {
            for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
                edit->setText(edit->echoMode() == QLineEdit::Password ? FakeExamServer::demoPassword()
                                                                      : FakeExamServer::demoEmail());
        });
        window = std::make_unique<AppWindow>();
        if (!QTest::qWaitFor([&] { return !window->findChildren<QcmCardWidget*>().isEmpty(); }, 20000))
            return false;
        auto* presence = window->findChild<HumanValidationPage*>();
        presence->setCaptureFactory([] { return std::unique_ptr<cv::VideoCapture>(new GreyCapture); });
        answerer->expect(QStringLiteral("Commencer"), [](QWidget* dialog) {
            for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
                box->setChecked(true);
        });
        answerer->expect(QStringLiteral("Commencer"));
        if (QPushButton* start = buttonWithText(*window->findChildren<QcmCardWidget*>().first(), "Commencer"))
            start->click();
        if (!QTest::qWaitFor([&] { return pages()->currentWidget() == window->findChild<ExamView*>(); }, 10000))
            return false;
        // As "Continuer" does once a blink was seen: the check stops, then reports.
        presence->stop();
        emit presence->validationPassed();
        if (!QTest::qWaitFor([&] { return controller()->isRunning(); }, 10000))
            return false;
        // The start's own work (the first scan, the session's events) settles before the window.
        QTest::qWait(1500);
        answerer.reset();
        return true;
    }

    bool backToDashboard()
    {
        answerer = std::make_unique<ModalDialogAnswerer>();
        controller()->submitAnswers();
        controller()->finishExam();
        auto* results = window->findChild<ExamResultsView*>();
        // The closing screen counts down 10 s before it shows the results by itself.
        if (!QTest::qWaitFor([&] { return pages()->currentWidget() == results; }, 20000))
            return false;
        QPushButton* back = buttonWithText(*results, QStringLiteral("Retour aux examens"));
        if (!back)
            return false;
        back->click();
        if (!QTest::qWaitFor([&] { return pages()->currentIndex() == 0; }, 10000))
            return false;
        QTest::qWait(1500);
        answerer.reset();
        return true;
    }
};

std::unique_ptr<Client> client;

void BM_IdleApplication20s(benchmark::State& state)
{
    for (auto _ : state)
        report(state, cpuOverWindow());
}
BENCHMARK(BM_IdleApplication20s)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AttemptQuestions20s(benchmark::State& state)
{
    client = std::make_unique<Client>();
    if (!client->startAttempt()) {
        state.SkipWithError("the attempt did not start");
        return;
    }
    for (auto _ : state)
        report(state, cpuOverWindow());
}
BENCHMARK(BM_AttemptQuestions20s)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DashboardAfterAttempt20s(benchmark::State& state)
{
    if (!client || !client->backToDashboard()) {
        state.SkipWithError("no dashboard after the attempt");
        return;
    }
    for (auto _ : state)
        report(state, cpuOverWindow());
    client.reset();
    removeClientConfig();
}
BENCHMARK(BM_DashboardAfterAttempt20s)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pellix"));
    QCoreApplication::setApplicationName(QStringLiteral("Pellix Exam Client"));

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // A client left by a benchmark that stopped early goes while the application still exists.
    client.reset();
    removeClientConfig();
    std::printf("\nCPU time over %d s (as the time per operation):\n", windowMs / 1000);
    printRatio(reporter, "BM_AttemptQuestions20s/iterations:1/manual_time", "BM_IdleApplication20s/iterations:1/manual_time");
    printRatio(
        reporter, "BM_DashboardAfterAttempt20s/iterations:1/manual_time", "BM_IdleApplication20s/iterations:1/manual_time");
    return 0;
}
