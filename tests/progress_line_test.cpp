// The progress line on a clock of the test's own: how often it is drawn, what it says,
// how it is wiped; and what an interrupted run says about where it stopped.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "host/cli/watch/observer_list.h"
#include "host/cli/progress/progress_line.h"
#include "host/cli/progress/progress_text.h"

namespace {

using std::chrono::milliseconds;
using Time = std::chrono::steady_clock::time_point;

constexpr platform::RunNote SCAN{128, 1000, 16, 63, true, false, platform::RunMode::Scan, 1000 * 16 * 63, false};
constexpr int32_t LAST = 1000 * 16 * 63 - 1;

// What wipes a line of `length` characters: a carriage return, blanks, a carriage return
// (built in place: GCC 12 misjudges "\r" + blanks at -O2).
std::string Wipe(size_t length) {
    std::string wipe(length + 2, ' ');
    wipe.front() = wipe.back() = '\r';
    return wipe;
}

// A progress line on a pipe, fed through a recorder as in the program, on a clock the
// test moves.
class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(fds), 0);
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        line = std::make_unique<host::ProgressLine>(recorder.Record(), fds[1], [this] { return now; });
        observers.Add(recorder);
        observers.Add(*line);
    }
    void TearDown() override {
        line.reset();
        close(fds[0]);
        close(fds[1]);
    }
    std::string Sent() {
        std::string bytes;
        char chunk[4096];
        ssize_t n;
        while ((n = read(fds[0], chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
        return bytes;
    }
    void At(int ms) { now = Time{} + milliseconds(ms); }

    int fds[2] = {-1, -1};
    Time now{};
    host::RunRecorder recorder;
    std::unique_ptr<host::ProgressLine> line;
    host::ObserverList observers;
};

TEST_F(ProgressTest, DrawsAtTheFirstNoteAndThenAtMostFourTimesASecond) {
    observers.Run(SCAN);
    const int times[] = {0, 100, 200, 260, 300, 510, 520};
    for (int i = 0; i < 7; ++i) {
        At(times[i]);
        observers.ScanPosition(i * 1008, LAST);
    }
    const std::string sent = Sent();
    size_t drawings = 0;
    for (size_t at = 0; (at = sent.find("\rquorvan: ", at)) != std::string::npos; ++at) ++drawings;
    EXPECT_EQ(drawings, 3u) << sent;  // at 0, 260 and 510 ms
    EXPECT_EQ(sent.rfind("\rquorvan: scan   0%  cylinder 0/1,000  0 FATs found", 0), 0u) << sent;
    EXPECT_NE(sent.find("cylinder 3/1,000"), std::string::npos);
    EXPECT_NE(sent.find("cylinder 5/1,000"), std::string::npos);
    EXPECT_EQ(sent.find("cylinder 4/1,000"), std::string::npos);
}

TEST_F(ProgressTest, SaysTheRateTheTimeLeftAndTheFatsFound) {
    observers.Run(SCAN);
    At(0);
    observers.ScanPosition(0, LAST);
    observers.FatRow({64, 163, 99, 99, 0, 0, true, true});
    observers.FatRow({5072, 0, 0, 0, 0, 0, false, true});  // a not-found row is no FAT found
    Sent();
    At(1000);
    observers.ScanPosition(100 * 1008, LAST);  // 100800 sectors in one second: 49.2 MiB/s
    const std::string fast = "quorvan: scan  10%  cylinder 100/1,000  49.2 MiB/s  0:09 left  1 FAT found";
    EXPECT_EQ(Sent(), "\r" + fast);
    // Much slower since: a shorter line, drawn over the blanked end of the longer one.
    At(7000);
    observers.ScanPosition(112 * 1008, LAST);  // since the drawing at 1 s: 2016 sectors a second
    const std::string slow = "quorvan: scan  11%  cylinder 112/1,000  1.0 MiB/s  7:24 left  1 FAT found";
    ASSERT_EQ(slow.size() + 1, fast.size());
    EXPECT_EQ(Sent(), "\r" + slow + " \r" + slow);
    At(7001);
    observers.ScanPosition(113 * 1008, LAST);  // too soon to draw
    EXPECT_EQ(Sent(), "");
}

TEST_F(ProgressTest, TakesThePaceOverTheLastSecondsOnly) {
    const platform::RunNote big{128, 100000, 255, 63, true, false, platform::RunMode::Scan, 100000 * 255 * 63, false};
    const int32_t last = 100000 * 16065 - 1;
    observers.Run(big);
    for (int s = 0; s <= 10; ++s) {
        At(s * 1000);
        observers.ScanPosition(s * 1000 * 16065, last);  // 1000 cylinders a second
    }
    At(11000);
    observers.ScanPosition(60000 * 16065, last);  // then, as over a sparse part, 50000 in one second
    const std::string sent = Sent();
    // Over the last 5 s: 54000 cylinders of 16065 sectors, 82.7 GiB/s.
    // The line runs past 80 columns here and is cut at 79.
    const std::string expected = "\rquorvan: scan  60%  cylinder 60,000/100,000  82.7 GiB/s  0:04 left  0 FATs foun";
    ASSERT_GE(sent.size(), expected.size());
    EXPECT_EQ(sent.substr(sent.size() - expected.size()), expected);
}

TEST(ProgressLine, KeepsToTheWidthOfItsTerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios mode;
    tcgetattr(terminal, &mode);
    cfmakeraw(&mode);
    tcsetattr(terminal, TCSANOW, &mode);
    winsize size{};
    size.ws_col = 30;
    ASSERT_EQ(ioctl(terminal, TIOCSWINSZ, &size), 0);
    {
        host::RunRecorder recorder;
        host::ProgressLine line(recorder.Record(), terminal);
        host::ObserverList observers;
        observers.Add(recorder);
        observers.Add(line);
        observers.Run(SCAN);
        observers.ScanPosition(0, LAST);
    }  // the line is wiped as it goes
    // 29 columns: the last one stays free, so that the cursor never wraps.
    const std::string expected = "\rquorvan: scan   0%  cylinder \r" + std::string(29, ' ') + "\r";
    // The terminal may hand the two writes over in pieces: read until all of it has come.
    std::string sent;
    pollfd ready{master, POLLIN, 0};
    while (sent.size() < expected.size() && poll(&ready, 1, 5000) > 0) {
        char bytes[256];
        const ssize_t n = read(master, bytes, sizeof bytes);
        if (n <= 0) break;
        sent.append(bytes, static_cast<size_t>(n));
    }
    close(terminal);
    close(master);
    EXPECT_EQ(sent, expected);
}

TEST_F(ProgressTest, WipesWhatItDrewAndDrawsEachPassAtOnce) {
    const platform::RunNote repair{128, 1000, 16, 63, true, false, platform::RunMode::Repair, 1000 * 16 * 63, false};
    observers.Run(repair);
    observers.PairPosition(0, 200);
    const std::string first = "quorvan: examination   0%  pair 1/200";
    EXPECT_EQ(Sent(), "\r" + first);
    line->Hide();
    EXPECT_EQ(Sent(), Wipe(first.size()));
    line->Hide();
    EXPECT_EQ(Sent(), "");  // nothing shown, nothing to wipe

    // The repair's pass draws at its first pair, however soon after the examination.
    observers.Examination({platform::SignatureCode::Ok, platform::SignatureCode::Ok, 200, 200});
    observers.PairPosition(0, 200);
    const std::string pass = "quorvan: REPAIR   0%  pair 1/200  0 sectors written";
    EXPECT_EQ(Sent(), "\r" + pass);
    observers.SectorWrite({1014, 1, true});
    At(300);
    observers.PairPosition(99, 200);
    const std::string later = "quorvan: REPAIR  49%  pair 100/200  1 sector written";
    EXPECT_EQ(Sent(), "\r" + later);
    observers.RepairDone(1);
    EXPECT_EQ(Sent(), Wipe(later.size()));
}

TEST(StopMessage, SaysWhereTheRunStoppedAndWhatItWrote) {
    using platform::RunMode;
    const auto record = [](RunMode mode, int32_t scanLba, int32_t pair, bool examined,
                           std::vector<platform::SectorWriteNote> writes) {
        host::RunRecord r;
        r.run = platform::RunNote{128, 406, 16, 63, true, false, mode, 406 * 16 * 63, false};
        r.scanLba = scanLba;
        r.pair = pair;
        r.pairCount = 99;
        if (examined) r.examination = platform::ExaminationNote{};
        r.writes = std::move(writes);
        r.rows = {{1009, 1108, 99, 96, 3, 0, true, true}, {50000, 0, 0, 0, 0, 0, false, true}};
        return r;
    };
    struct Case {
        host::RunRecord record;
        int signal;
        std::string message;
    };
    const Case cases[] = {
        {host::RunRecord{}, SIGINT, "stopped by SIGINT before the run began"},
        {record(RunMode::Scan, -1, -1, false, {}), SIGINT, "stopped by SIGINT at cylinder 0 of 406 (0%), 1 FAT found so far"},
        {record(RunMode::Scan, 405 * 1008, 7, false, {}), SIGTERM,
         "stopped by SIGTERM at cylinder 405 of 406 (99%), 1 FAT found so far"},
        {record(RunMode::Examination, -1, -1, false, {}), SIGINT,
         "stopped by SIGINT before the examination; nothing was written"},
        {record(RunMode::Repair, -1, 40, false, {}), SIGINT,
         "stopped by SIGINT at pair 41 of 99 of the examination; nothing was written"},
        {record(RunMode::Examination, -1, -1, true, {}), SIGINT, "stopped by SIGINT after the examination"},
        {record(RunMode::Twinfix, -1, -1, true, {}), SIGTERM, "stopped by SIGTERM before the TWINFIX pass; no sector written"},
        {record(RunMode::Repair, -1, 5, true, {}), SIGINT,
         "stopped by SIGINT at pair 6 of 99 of REPAIR: no sector written, none half written"},
        {record(RunMode::Repair, -1, 7, true, {{1014, 1, true}, {1015, 1, false}, {1210, 2, true}}), SIGTERM,
         "stopped by SIGTERM at pair 8 of 99 of REPAIR: 2 sectors written, the last at LBA 1,210, none half written"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::StopMessage(c.record, c.signal), c.message);
}

TEST(DurationText, MinutesAndHours) {
    EXPECT_EQ(host::DurationText(0), "0:00");
    EXPECT_EQ(host::DurationText(59), "0:59");
    EXPECT_EQ(host::DurationText(3599), "59:59");
    EXPECT_EQ(host::DurationText(3723), "1:02:03");
}

}  // namespace
