/*
 * Runs PDF text extraction in a separate reader process and compares the result with extraction
 * inside the test process. Two helpers turn either outcome, the text or the message of the thrown
 * error, into one string, so a case needs a single expected value. Shell scripts take the reader's
 * place where it has to crash or answer wrongly, and the captured log tells apart failures that
 * share one error text. The last test enters the sandbox in a forked child and reads the verdict
 * from its exit status.
 */
#include "import/pdf_reader_process.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "import/pdf_reader_sandbox.h"
#include "import/pdf_text.h"
#include "tests/support/hostile_pdf.h"
#include "tests/support/log_capture.h"
#include "tests/support/pdf_builder.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

using fixtures::buildPdf;
using ::testing::Contains;
using ::testing::HasSubstr;

// The text, or the text of the error.
std::string inProcess(const std::string& bytes) {
  try {
    return extractPdfText(bytes);
  } catch (const Error& e) {
    return e.what();
  }
}

// Gives its result in the same form as inProcess, so both routes can be held against the same
// expected string.
std::string inReader(const std::string& bytes, const PdfReaderOptions& options) {
  try {
    return readPdfTextInChild(bytes, options).text;
  } catch (const Error& e) {
    return e.what();
  }
}

// A stand-in reader: a shell script with the given body.
std::string scriptReader(const fixtures::TempDir& dir, const std::string& name,
                         const std::string& body) {
  // The script lives in the given directory, which therefore has to outlast the read that runs it.
  const std::filesystem::path path = dir / name;
  fixtures::writeFile(path, "#!/bin/sh\n" + body + "\n");
  // Without the execute permission the script could not be started, and each case would end as the
  // "could not be started" one.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path.string();
}

// Counts lines, not occurrences: a line holding the part twice counts once. The cast is there
// because count_if returns a signed number.
std::size_t countContaining(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
    return l.find(part) != std::string::npos;
  }));
}

class PdfReaderProcessTest : public ::testing::Test {
 protected:
  std::vector<std::string> logged() const { return logs.lines(); }

  // Each test gets a new fixture object and with it a new capture, but lines add up within one
  // test unless it clears them.
  fixtures::LogCapture logs;
};

TEST_F(PdfReaderProcessTest, ReaderProcessGivesWhatTheReaderGaveInProcess) {
  fixtures::TempDir dir;
  // The empty second page has to come back as an empty line, hence the two newlines in the
  // expected text, and the ligature U+FB01 as the letters "fi".
  const std::string statement =
      buildPdf({{{"Page 1 of 2 footer", "Example Bank", "01/05 Coffee shop \uFB01ne 4.50"}},
                {},
                {{"Payments and credits", "01/09 Payment -120.00"}}});
  std::mt19937 random(11);
  // The seed is fixed, so the 4096 noise bytes are the same on each run. Only the low eight bits
  // of each random number are kept.
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xFF);
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  // A document with only an owner password opens without asking, so its expected text is that of
  // the unencrypted statement. With a user password set, it is the password error instead.
  const std::vector<Case> cases = {
      {"statement", statement,
       "Page 1 of 2 footer Example Bank 01/05 Coffee shop fine 4.50\n\n"
       "Payments and credits 01/09 Payment -120.00"},
      {"pictures only", buildPdf({{{}, true}}), ""},
      {"locked", fixtures::encryptPdf(statement, "user-secret", "owner", dir.path()),
       std::string(kPdfPasswordError)},
      {"owner password only", fixtures::encryptPdf(statement, "", "owner", dir.path()),
       inProcess(statement)},
      {"empty", "", std::string(kPdfReadError)},
      {"truncated", statement.substr(0, statement.size() / 3), std::string(kPdfReadError)},
      {"not a PDF", noise, std::string(kPdfReadError)},
      {"PDF header then noise", "%PDF-1.5\n" + noise, std::string(kPdfReadError)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both routes are checked against the expected value and not just against each other, so a
    // mistake they share would still show.
    EXPECT_EQ(inProcess(c.bytes), c.expected);
    EXPECT_EQ(inReader(c.bytes, defaultPdfReaderOptions()), c.expected);
  }
}

TEST_F(PdfReaderProcessTest, PageCountAndCpuTimeComeBackWithTheText) {
  std::vector<fixtures::PdfPage> pages(30);
  for (int i = 0; i < 30; ++i) pages[i].lines = {"Page " + std::to_string(i + 1)};
  const PdfReadResult result = readPdfTextInChild(buildPdf(pages), defaultPdfReaderOptions());
  EXPECT_EQ(result.pageCount, 30);
  EXPECT_TRUE(result.text.starts_with("Page 1\nPage 2\n"));
  EXPECT_TRUE(result.text.ends_with("\nPage 30"));
  // Only a positive time is asked for, because the actual figure depends on the machine.
  EXPECT_GT(result.cpuTime.count(), 0);
}

TEST_F(PdfReaderProcessTest, HostileDocumentHitsALimitAndTheNextReadsFine) {
  const std::string nested = fixtures::nestedFormsPdf();
  // The file stays under 8000 bytes, so it is the work it causes and not its size that runs into
  // the limits.
  ASSERT_LT(nested.size(), 8000u);
  struct Case {
    const char* name;
    // A reference, so the document built above has to outlive the cases.
    const std::string& pdf;
    PdfReaderLimits limits;
    const char* logged;
  };
  PdfReaderLimits cpu;
  cpu.cpuBase = std::chrono::seconds(1);
  PdfReaderLimits wall;  // the deadline (1 s) comes well before the CPU limit (3 s)
  wall.cpuBase = std::chrono::seconds(3);
  wall.cpuCap = std::chrono::seconds(3);
  // The negative grace pulls the deadline in front of the CPU limit. Otherwise a reader that is
  // busy throughout could reach the CPU limit first, and the log would name the wrong cause.
  wall.wallGrace = std::chrono::seconds(-5);
  const std::vector<Case> cases = {
      {"CPU time", nested, cpu, "CPU time limit"},
      {"wall clock", nested, wall, "no answer within its time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfReaderOptions options = defaultPdfReaderOptions();
    options.limits = c.limits;
    // Both limits give the caller the same error, so only the log line checked next shows which of
    // them ended the reader.
    EXPECT_EQ(inReader(c.pdf, options), kPdfLimitError);
    EXPECT_THAT(logged(), Contains(HasSubstr(c.logged)));
    // Reads an ordinary document straight afterwards with the default limits, to show that nothing
    // of the failed read carries over.
    EXPECT_EQ(inReader(buildPdf({{{"The next statement"}}}), defaultPdfReaderOptions()),
              "The next statement");
  }
  EXPECT_EQ(pdfFailureMessage(kPdfLimitError), "This PDF could not be read in reasonable time.");
}

TEST_F(PdfReaderProcessTest, ReaderThatCrashesOrBreaksIsReportedAsSuch) {
  fixtures::TempDir dir;
  struct Case {
    const char* name;
    std::string executable;
    std::string error;
    const char* logged;
  };
  // Each script misbehaves in one way. The "foreign" one prints an F, the bytes 3, 0, 0, 0 and
  // three letters, and the caller gets the general read error and not the text "abc". The log is
  // not cleared between cases, so each one looks for wording of its own.
  const std::vector<Case> cases = {
      {"killed by a signal", scriptReader(dir, "segv", "kill -SEGV $$"),
       std::string(kPdfCrashError), "crashed: SIGSEGV"},
      {"exits without an answer", scriptReader(dir, "quiet", "exit 0"), std::string(kPdfCrashError),
       "ended without an answer"},
      {"fails", scriptReader(dir, "fails", "exit 3"), std::string(kPdfCrashError), "exit code 3"},
      {"answers garbage", scriptReader(dir, "garbage", "printf 'Zgarbage'"),
       std::string(kPdfCrashError), "garbled"},
      {"a foreign failure text", scriptReader(dir, "foreign", "printf 'F\\003\\000\\000\\000abc'"),
       std::string(kPdfReadError), nullptr},
      {"missing", (dir / "no-such-reader").string(), std::string(kPdfReaderUnavailableError),
       "could not be started"},
      {"none set", "", std::string(kPdfReaderUnavailableError), "no reader program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfReaderOptions options = defaultPdfReaderOptions();
    options.executable = c.executable;
    EXPECT_EQ(inReader(buildPdf({{{"Text"}}}), options), c.error);
    // A null entry means the case makes no demand on the log.
    if (c.logged) {
      EXPECT_THAT(logged(), Contains(HasSubstr(c.logged)));
    }
  }
  EXPECT_EQ(pdfFailureMessage(kPdfCrashError),
            "The PDF reader stopped unexpectedly on this file. It may be damaged.");
}

TEST_F(PdfReaderProcessTest, CancelKillsTheRunningReader) {
  PdfReadCancel cancel;
  std::promise<pid_t> started;
  // The read blocks until it ends, so it runs on a thread of its own while the test thread cancels
  // it.
  auto read = std::async(std::launch::async, [&] {
    try {
      // The costly document keeps the reader busy, so it is still running when the cancel arrives.
      // The callback hands its process id to the test thread.
      readPdfTextInChild(fixtures::nestedFormsPdf(), defaultPdfReaderOptions(), &cancel,
                         [&](pid_t pid) { started.set_value(pid); });
    } catch (const Error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  });
  const pid_t pid = started.get_future().get();
  // Signal 0 delivers nothing and only asks whether the process exists.
  EXPECT_EQ(::kill(pid, 0), 0);  // running
  cancel.cancel();
  EXPECT_EQ(read.get(), kPdfCancelledError);
  // Killed and reaped: the process id names nothing any more.
  EXPECT_EQ(::kill(pid, 0), -1);
  // A killed child that nobody had waited for would still be found as a zombie, so ESRCH shows
  // that it was reaped too.
  EXPECT_EQ(errno, ESRCH);

  // Cancelled before it starts, no reader is started at all.
  bool anyStarted = false;
  // The same cancel object is used again and is still cancelled, so the call has to throw before
  // it reaches the callback.
  EXPECT_THROW(readPdfTextInChild(buildPdf({{{"Text"}}}), defaultPdfReaderOptions(), &cancel,
                                  [&](pid_t) { anyStarted = true; }),
               Error);
  EXPECT_FALSE(anyStarted);
}

TEST_F(PdfReaderProcessTest, ReaderMessagesAreCappedPerDocument) {
  const std::string pdf = fixtures::manyReaderErrorsPdf(3000);
  const std::string summary = "2980 more messages about this document not shown (3000 in all)";
  for (const bool child : {false, true}) {
    SCOPED_TRACE(child ? "reader process" : "in process");
    // Both rounds write to the same capture, so without clearing, the second count would include
    // the lines of the first.
    logs.clear();
    const std::string text = child ? inReader(pdf, defaultPdfReaderOptions()) : inProcess(pdf);
    EXPECT_EQ(text, "Statement text");
    const std::vector<std::string> lines = logged();
    // The extra line is the summary. Of 3000 messages 2980 are reported as not shown, which leaves
    // 20 shown and 21 lines in all.
    EXPECT_EQ(countContaining(lines, "[Import] PDF reader: "), kShownReaderMessages + 1);
    EXPECT_THAT(lines, Contains(HasSubstr(summary)));
  }
}

// The sandbox, entered in a forked child of the test: each refused call is one bit of the
// exit code.
TEST(PdfReaderSandboxTest, RefusesNetworkWritingAndProgramsButNotReading) {
  fixtures::TempDir dir;
  const std::string readable = (dir / "readable.txt").string();
  const std::string created = (dir / "created.txt").string();
  const std::string existing = (dir / "existing.txt").string();
  fixtures::writeFile(readable, "statement");
  fixtures::writeFile(existing, "kept");

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child leaves through _exit on its own paths, so it neither returns into the test runner
  // nor runs the destructor of the temporary directory, which the parent still needs.
  if (pid == 0) {
    int failures = 0;
    try {
      enterPdfReaderSandbox();
    } catch (...) {
      ::_exit(255);
    }
    // errno is looked at only when the call failed, since || stops at the first true side. Each
    // check owns one bit: if only the unlink got through, the exit code would be 32, and the eight
    // checks fill the eight bits an exit status can carry.
    if (::socket(AF_INET, SOCK_STREAM, 0) >= 0 || errno != EPERM) failures |= 1;
    if (::socket(AF_UNIX, SOCK_STREAM, 0) >= 0) failures |= 2;
    if (::open(created.c_str(), O_WRONLY | O_CREAT, 0600) >= 0 || errno != EACCES) failures |= 4;
    if (::open(existing.c_str(), O_RDWR) >= 0) failures |= 8;
    // O_TRUNC would empty the file even though it is opened for reading, so this has to be refused
    // while the plain read further down is allowed.
    if (::open(existing.c_str(), O_RDONLY | O_TRUNC) >= 0) failures |= 16;
    if (::unlink(existing.c_str()) == 0) failures |= 32;
    char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
    if (::execv("/bin/true", argv) == 0 || errno != EPERM) failures |= 64;
    const int fd = ::open(readable.c_str(), O_RDONLY);
    if (fd < 0) failures |= 128;
    ::_exit(failures);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Fails if a signal ended the child: a forbidden call should return an error, not kill the
  // process.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The parent, which never entered the sandbox, checks the disk itself: no file was created, and
  // the existing one was neither emptied nor removed.
  EXPECT_FALSE(std::filesystem::exists(created));
  EXPECT_EQ(fixtures::readFile(existing), "kept");
}

}  // namespace
}  // namespace kesto
