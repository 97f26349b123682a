// One tick of the presence check's frame pipeline (grey image, micro-motion, equalisation, largest
// face, eyes in its upper part) on the 640x480 face fixture, next to a bare face detection with the
// same parameters on the same equalised image, on one thread and on OpenCV's default threads. The
// pipeline's cost above the face detection is what the check adds; the medians of repeated runs and
// their ratios are printed at the end.
#include "BlinkStateMachine.h"
#include "CascadePresenceDetector.h"
#include "PresenceCascades.h"
#include "PresenceFrame.h"

#include <QCoreApplication>
#include <QFile>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// The bare detections' own classifier, read from the same embedded copy as the detector's.
cv::CascadeClassifier embeddedCascade(const QString& file)
{
    cv::CascadeClassifier classifier;
    QFile xml(PresenceCascades::embeddedDir + file);
    if (!xml.open(QIODevice::ReadOnly))
        return classifier;
    cv::FileStorage storage(xml.readAll().toStdString(), cv::FileStorage::READ | cv::FileStorage::MEMORY);
    classifier.read(storage.getFirstTopLevelNode());
    return classifier;
}

struct Fixture
{
    Fixture()
    {
        frame = cv::imread(PELLIX_TEST_DATA_DIR "/face-open.jpg", cv::IMREAD_COLOR);
        PresenceCascades::load(detector, {});
        face = embeddedCascade(PresenceCascades::faceFile);
        eye = embeddedCascade(PresenceCascades::eyeFile);
        cv::Mat gray;
        cv::cvtColor(frame, gray, cv::COLOR_BGR2GRAY);
        cv::equalizeHist(gray, equalised);
    }
    cv::Mat frame;
    cv::Mat equalised;
    CascadePresenceDetector detector;
    cv::CascadeClassifier face;
    cv::CascadeClassifier eye;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Argument 1: one thread; 0: OpenCV's default.
void setThreads(const benchmark::State& state)
{
    cv::setNumThreads(state.range(0) == 1 ? 1 : -1);
}

void BM_PresencePipeline(benchmark::State& state)
{
    Fixture& f = fixture();
    if (f.frame.empty() || f.face.empty() || f.eye.empty() || !f.detector.cascadeLoaded(PresenceDetector::Cascade::Face)
        || !f.detector.cascadeLoaded(PresenceDetector::Cascade::Eye)) {
        state.SkipWithError("fixture or cascades missing");
        return;
    }
    setThreads(state);
    MicroMotion motion;
    PresenceDetector& search = f.detector;
    BlinkStateMachine blink;
    bool seen = false;
    for (auto _ : state) {
        const cv::Mat gray = grayFrame(f.frame);
        motion.update(gray);
        seen = search.eyesSeen(gray);
        blink.update(seen);
        benchmark::DoNotOptimize(seen);
    }
    state.counters["eyes"] = static_cast<double>(search.eyes().size());
}
BENCHMARK(BM_PresencePipeline)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareFaceDetection(benchmark::State& state)
{
    Fixture& f = fixture();
    setThreads(state);
    std::vector<cv::Rect> faces;
    for (auto _ : state) {
        f.face.detectMultiScale(f.equalised, faces, EyeSearch::faceScale, EyeSearch::faceNeighbours, 0,
            cv::Size(EyeSearch::faceMinSize, EyeSearch::faceMinSize));
        benchmark::DoNotOptimize(faces.data());
    }
    state.counters["faces"] = static_cast<double>(faces.size());
}
BENCHMARK(BM_BareFaceDetection)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two cascade calls alone, face then eyes in the face's upper 55 %: what is left of the
// pipeline's time beside them is the page's own work.
void BM_BareFaceAndEyeDetection(benchmark::State& state)
{
    Fixture& f = fixture();
    setThreads(state);
    std::vector<cv::Rect> faces;
    std::vector<cv::Rect> eyes;
    for (auto _ : state) {
        f.face.detectMultiScale(f.equalised, faces, EyeSearch::faceScale, EyeSearch::faceNeighbours, 0,
            cv::Size(EyeSearch::faceMinSize, EyeSearch::faceMinSize));
        if (!faces.empty()) {
            f.eye.detectMultiScale(f.equalised(eyeRegion(faces.front(), f.equalised.size())), eyes, EyeSearch::eyeScale,
                EyeSearch::eyeNeighbours, 0, cv::Size(EyeSearch::eyeMinSize, EyeSearch::eyeMinSize));
        }
        benchmark::DoNotOptimize(eyes.data());
    }
    state.counters["eyes"] = static_cast<double>(eyes.size());
}
BENCHMARK(BM_BareFaceAndEyeDetection)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the median of each benchmark's repetitions (or its single run when not repeated).
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !medians.count(name))
                single[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double time(const std::string& name) const
    {
        const auto m = medians.find(name);
        if (m != medians.end())
            return m->second;
        const auto s = single.find(name);
        return s != single.end() ? s->second : 0.0;
    }

    std::map<std::string, double> medians;
    std::map<std::string, double> single;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* threads : { "1", "0" }) {
        const std::string suffix = std::string("/") + threads + "/real_time";
        const double pipeline = reporter.time("BM_PresencePipeline" + suffix);
        const double bare = reporter.time("BM_BareFaceDetection" + suffix);
        const double both = reporter.time("BM_BareFaceAndEyeDetection" + suffix);
        if (pipeline > 0 && bare > 0 && both > 0) {
            std::printf("%s: pipeline %.2f ms; bare face detection %.2f ms, ratio %.3f (goal 1.15); "
                        "bare face and eye detections %.2f ms, ratio %.3f\n",
                threads[0] == '1' ? "one thread" : "default threads", pipeline, bare, pipeline / bare, both,
                pipeline / both);
        }
    }
    std::printf("goal for the one-thread pipeline: 10 ms at most\n");
    return 0;
}
