/*
 * Builds small PDFs in memory and checks the text extracted from them: the pieces of a page are
 * joined by spaces into one line, and pages are separated by a newline. Failures are thrown as an
 * Error whose text is one of a few fixed strings, which a helper turns into a return value for
 * comparison. The page selection and the image-only check are then run on that text, and the last
 * test does an extraction on a worker thread that delivers its outcome, text or error, through a
 * callback.
 */
#include "import/pdf_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <random>
#include <string>
#include <vector>

#include "common/executor.h"
#include "import/page_selection.h"
#include "tests/support/log_capture.h"
#include "tests/support/pdf_builder.h"
#include "tests/support/temp_dir.h"

namespace kesto {
namespace {

using fixtures::buildPdf;
using fixtures::PdfPage;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The text of the error extractPdfText throws, or "no error".
std::string failureOf(const std::string& bytes) {
  try {
    extractPdfText(bytes);
  } catch (const Error& e) {
    return e.what();
  }
  // Reached only when nothing was thrown, so a missing failure shows up as a plain mismatch with
  // the expected error text.
  return "no error";
}

class PdfTextTest : public ::testing::Test {
 protected:
  // Holds the lines logged during one test, where the reader's own complaints end up.
  fixtures::LogCapture logs;
};

TEST_F(PdfTextTest, PagesBecomeLinesOfTheirTextInContentOrder) {
  // The footer is drawn first, so content order puts it before the header.
  const std::string pdf = buildPdf({
      {{"Page 1 of 2 footer", "Example Bank", "Transaction Date Description Amount",
        "01/05 Coffee shop \uFB01ne o\uFB03ce 4.50"}},
      {{"Payments and credits", "01/09 Payment -120.00"}},
  });
  EXPECT_EQ(extractPdfText(pdf),
            "Page 1 of 2 footer Example Bank Transaction Date Description Amount "
            "01/05 Coffee shop fine office 4.50\n"
            "Payments and credits 01/09 Payment -120.00");
}

TEST_F(PdfTextTest, EmptyMiddlePageIsAnEmptyLine) {
  const std::string pdf = buildPdf({{{"First page text"}}, {}, {{"Third page text"}}});
  const std::string text = extractPdfText(pdf);
  EXPECT_EQ(text, "First page text\n\nThird page text");
  // Pages are counted by lines, so the empty line is what keeps the third page number 3 instead of
  // 2.
  EXPECT_THAT(selectStatementPages(text).keptPageNumbers, ElementsAre(1, 2, 3));
}

TEST_F(PdfTextTest, PagesWithOnlyPicturesGiveImageOnlyText) {
  const std::string text = extractPdfText(buildPdf({{{}, true}, {{}, true}}));
  // Two pages without text leave just the one newline that separates them.
  EXPECT_EQ(text, "\n");
  EXPECT_TRUE(isImageOnlyText(text));
}

TEST_F(PdfTextTest, ImageOnlyMeansUnderFiftyCharactersAfterTrimming) {
  const std::string fortyNine(49, 'x');
  EXPECT_TRUE(isImageOnlyText(" \n\t" + fortyNine + " \n"));
  // The added "y" makes fifty characters, the first length that is no longer image-only. The white
  // space around them does not count.
  EXPECT_FALSE(isImageOnlyText(" \n" + fortyNine + "y\n"));
  EXPECT_TRUE(isImageOnlyText(std::string(20, '\n') + "\u00A0"));
}

TEST_F(PdfTextTest, PasswordProtectedDocumentIsThePasswordFailure) {
  fixtures::TempDir dir;
  const std::string plain = buildPdf({{{"Confidential statement text for the test"}}});
  EXPECT_EQ(failureOf(fixtures::encryptPdf(plain, "user-secret", "owner-secret", dir.path())),
            kPdfPasswordError);
  // Encrypted with only an owner password, it opens without asking and reads normally.
  EXPECT_EQ(extractPdfText(fixtures::encryptPdf(plain, "", "owner-secret", dir.path())),
            "Confidential statement text for the test");
}

TEST_F(PdfTextTest, DamagedOrForeignBytesAreTheReadFailure) {
  const std::string pdf = buildPdf({{{"Some statement text on a page"}}, {{"Second page"}}});
  std::mt19937 random(7);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xFF);

  EXPECT_EQ(failureOf(""), kPdfReadError);
  EXPECT_EQ(failureOf(noise), kPdfReadError);
  EXPECT_EQ(failureOf("%PDF-1.5\n" + noise), kPdfReadError);
  // The first third keeps the header but loses the cross-reference table and trailer, which stand
  // at the end of the file.
  EXPECT_EQ(failureOf(pdf.substr(0, pdf.size() / 3)), kPdfReadError);
  // The reader's complaints reach the log rather than standard error.
  EXPECT_THAT(logs.lines(), ::testing::Contains(HasSubstr("[Import] PDF reader: ")));
}

TEST_F(PdfTextTest, BrokenCrossReferenceTableIsRebuiltByTheReader) {
  const std::string pdf = buildPdf({{{"Statement text behind a broken table"}}});
  std::string broken = pdf;
  // The newline in front matters: "startxref" near the end of the file also contains "xref", but
  // not directly after a line break.
  const std::size_t xref = broken.find("\nxref\n");
  ASSERT_NE(xref, std::string::npos);
  // Shift every number of the table so no offset points at its object any more.
  for (std::size_t i = xref; i < broken.size() && broken.compare(i, 7, "trailer") != 0; ++i) {
    // Raises each digit by one, so 0000000015 becomes 1111111126. A 9 stays as it is, which keeps
    // every number the same length, and the loop stops at "trailer", so what follows is untouched.
    if (broken[i] >= '0' && broken[i] <= '8') ++broken[i];
  }
  // Makes sure the table really was changed, as otherwise the test would only read an intact file.
  ASSERT_NE(broken, pdf);
  EXPECT_EQ(extractPdfText(broken), "Statement text behind a broken table");
}

TEST_F(PdfTextTest, ThousandPagesAreReadWhole) {
  std::vector<PdfPage> pages(1000);
  for (int i = 0; i < 1000; ++i) pages[i].lines = {"Page " + std::to_string(i + 1)};
  const std::string text = extractPdfText(buildPdf(pages));
  // Newlines stand between pages and not after the last one, hence 999 for 1000 pages.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 999);
  EXPECT_TRUE(text.starts_with("Page 1\nPage 2\n"));
  EXPECT_TRUE(text.ends_with("\nPage 1000"));
}

TEST_F(PdfTextTest, ErrorTextsSplitIntoNameAndMessage) {
  const PdfErrorParts password = pdfErrorParts(kPdfPasswordError);
  EXPECT_EQ(password.name, kPdfPasswordErrorName);
  EXPECT_EQ(password.message, kPdfPasswordErrorMessage);
  const PdfErrorParts read = pdfErrorParts(kPdfReadError);
  EXPECT_EQ(read.name, kPdfReadErrorName);
  EXPECT_EQ(read.message, kPdfReadErrorMessage);
}

TEST_F(PdfTextTest, AsyncExtractionAnswersOnTheGivenThread) {
  WorkerPool workers(1);
  AppThread app;
  std::promise<std::pair<PdfTextOutcome, bool>> answered;
  extractPdfTextAsync(workers, app, buildPdf({{{"Async page"}}}), [&](PdfTextOutcome outcome) {
    // The thread is asked for inside the callback, because the test thread could not tell
    // afterwards where the callback ran.
    answered.set_value({std::move(outcome), app.isCurrentThread()});
  });
  // Waits for the callback, which refers to the promise on this stack frame, so the promise is
  // still there when it is answered.
  auto [outcome, onAppThread] = answered.get_future().get();
  EXPECT_EQ(outcome.text, "Async page");
  EXPECT_FALSE(outcome.error.has_value());
  EXPECT_TRUE(onAppThread);

  std::promise<PdfTextOutcome> failed;
  extractPdfTextAsync(workers, app, "not a pdf",
                      [&](PdfTextOutcome result) { failed.set_value(std::move(result)); });
  const PdfTextOutcome failure = failed.get_future().get();
  // In the asynchronous form the failure arrives inside the outcome and is not thrown at the
  // caller. The ASSERT protects the access to the optional below.
  ASSERT_TRUE(failure.error.has_value());
  EXPECT_EQ(std::string(failure.error->what()), kPdfReadError);
}

}  // namespace
}  // namespace kesto
